// The block routines of memory.cpp, which compiled code may call even when
// freestanding.
#pragma once

extern "C" {

void* memcpy(void* to, const void* from, __SIZE_TYPE__ count);
void* memmove(void* to, const void* from, __SIZE_TYPE__ count);
void* memset(void* to, int byte, __SIZE_TYPE__ count);
int memcmp(const void* a, const void* b, __SIZE_TYPE__ count);

}  // extern "C"

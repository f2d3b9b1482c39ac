// The buffered text streams on the standard descriptors (streams.cpp): the
// stream record, the five standard streams and the operations that the
// other parts use beside those of console.h.
#pragma once

#include "console.h"

extern "C" {

enum TTextStreamState : uint32_t {
  tssClosed = 0xD7B0,
  tssInput = 0xD7B1,
  tssOutput = 0xD7B2,
  tssInOut = 0xD7B3,   // kept on purpose: the state of non-text files,
                       // which a text stream never holds
  tssAppend = 0xD7B4,  // asked for by an appending open; an open stream
                       // holds tssOutput instead
};

enum TTextLineBreakStyle : uint32_t { tlbsLF = 0, tlbsCRLF = 1, tlbsCR = 2 };

typedef void (*TStreamHandler)(TTextStream* stream);

constexpr int32_t kStreamCapacity = 256;

// One record serves any text stream, a file opened by name as well as a
// standard descriptor. The fields marked "kept on purpose" belong to such
// other streams: the console's own streams keep them as set-up leaves them.
struct TTextStream {
  int32_t Descriptor;
  uint32_t State;
  int32_t Capacity;
  uint32_t Reserved;  // kept on purpose, always zero
  int32_t Position;
  int32_t Limit;
  uint8_t* BufferAddress;
  TStreamHandler OpenHandler;  // kept on purpose: the console never calls it
  TStreamHandler TransferHandler;
  TStreamHandler FlushHandler;
  TStreamHandler CloseHandler;  // kept on purpose: the console never calls it
  uint8_t OwnerData[32];  // kept on purpose for a handler's own use; zero here
  char Path[256];         // the name OpenHandler opens; empty here
  uint8_t LineBreak[4];
  uint8_t Storage[kStreamCapacity];
};

// The stream operations' failure, 0 when there is none; CheckIo takes it.
extern uint16_t PendingIoError;

extern TTextStream ConsoleIn, ConsoleOut, ConsoleErr, RuntimeOut, RuntimeErr;
extern TTextLineBreakStyle DefaultLineBreakStyle;

void SetUpStandardStreams();
bool IsTerminal(int32_t descriptor);
void FlushStream(TTextStream* stream);
bool ReadReady(TTextStream* stream);
void PutBytes(TTextStream* stream, const uint8_t* bytes, int32_t count);
int32_t ReadSome(int32_t descriptor, uint8_t* buffer, int32_t count);
int32_t WriteSome(int32_t descriptor, const uint8_t* buffer, int32_t count);
uint16_t ErrnoToIoError(int32_t error);
// The decimal form of a value: FormatDecimal replaces the text with it,
// FormatUnsigned appends it to what the text holds.
void FormatDecimal(int32_t value, TText* text);
void FormatUnsigned(uint32_t value, TText* text);

}  // extern "C"

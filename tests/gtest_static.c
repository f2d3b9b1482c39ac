// Linked into GoogleTest where the cross build links it statically into the
// i386 host tests. GoogleTest names getaddrinfo for streaming its results
// to a socket, an option that these tests never take; the C library's own
// would need at run time the shared libraries of its version (the link
// warns of it), which a host of another processor does not have. These two
// take its place: the look-up fails, as it would there.
#include <netdb.h>

int getaddrinfo(const char* restrict node, const char* restrict service,
                const struct addrinfo* restrict hints, struct addrinfo** restrict found) {
  (void)node, (void)service, (void)hints, (void)found;
  return EAI_FAIL;
}

void freeaddrinfo(struct addrinfo* list) { (void)list; }

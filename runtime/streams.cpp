// Buffered text streams on the standard descriptors.
//
// Failure is never returned: an operation leaves its error number in
// PendingIoError and every operation but EndWrite does nothing while one is
// pending.
#include "streams.h"
#include "memory.h"
#include "run_time_errors.h"
#include "system.h"

extern "C" {

uint16_t PendingIoError;
TTextStream ConsoleIn, ConsoleOut, ConsoleErr, RuntimeOut, RuntimeErr;
TTextLineBreakStyle DefaultLineBreakStyle = tlbsLF;

TTextStream* GetConsoleIn() { return &ConsoleIn; }
TTextStream* GetConsoleOut() { return &ConsoleOut; }

// ------------------------------------------------------------ system calls

uint16_t ErrnoToIoError(int32_t error) {
  switch (error) {
    case ENOENT: return reNoSuchEntry;
    case EINTR: case EIO: case EAGAIN: case ENOSPC: case EPIPE:
      return reTransferFailed;
    case EBADF: return reBadDescriptor;
    case ENOMEM: case EFAULT: return reMemoryFault;
    case EACCES: case EEXIST: case EISDIR: case EROFS: case ENOTEMPTY:
      return reNotPermitted;
    case EINVAL: return reInvalidArgument;
    case ENFILE: case EMFILE: return reNoFreeDescriptor;
    case ENAMETOOLONG: return reNameTooLong;
    default: return static_cast<uint16_t>(error);
  }
}

// One read or write call, issued again at once when it was interrupted,
// and when it would block (a descriptor in non-blocking mode) once poll
// has waited, without using the processor, for the descriptor to be
// ready. A partial transfer is not completed. The count it answered, or 0
// with its error pending.
static int32_t TransferSome(int32_t descriptor, uint8_t* buffer,
                            int32_t count, int16_t readiness) {
  for (;;) {
    int32_t done = readiness == POLLIN ? SysRead(descriptor, buffer, count)
                                       : SysWrite(descriptor, buffer, count);
    if (done != -1) {
      PendingIoError = 0;
      return done;
    }
    if (LastSystemError == EAGAIN) {
      TPollRequest request = {descriptor, readiness, 0};
      SysPoll(&request, 1, kPollForever);
    } else if (LastSystemError != EINTR) {
      PendingIoError = ErrnoToIoError(LastSystemError);
      return 0;
    }
  }
}

int32_t ReadSome(int32_t descriptor, uint8_t* buffer, int32_t count) {
  return TransferSome(descriptor, buffer, count, POLLIN);
}

// The write call only reads the buffer.
int32_t WriteSome(int32_t descriptor, const uint8_t* buffer, int32_t count) {
  return TransferSome(descriptor, const_cast<uint8_t*>(buffer), count,
                      POLLOUT);
}

// -------------------------------------------------------------- handlers

static void FillFromDescriptor(TTextStream* stream) {
  stream->Limit =
      ReadSome(stream->Descriptor, stream->BufferAddress, stream->Capacity);
  stream->Position = 0;
}

static void DrainToDescriptor(TTextStream* stream) {
  if (stream->Position == 0) return;
  int32_t written =
      WriteSome(stream->Descriptor, stream->BufferAddress, stream->Position);
  if (written != stream->Position) PendingIoError = reTransferFailed;
  stream->Position = 0;  // what the descriptor did not take is dropped
}

// Kept on purpose although no console operation calls it: every open stream
// has a close handler, and the standard streams are never closed.
static void CloseDescriptor(TTextStream* stream) {
  while (SysClose(stream->Descriptor) == -1 &&
         LastSystemError == EINTR) {
  }
  stream->Descriptor = -1;
}

// Kept on purpose although no console operation calls it: every stream has
// an opener by name. The console has no files to open by name: the standard
// streams are open from the start and are never reopened.
static void OpenByName(TTextStream*) { PendingIoError = reNoSuchEntry; }

// ---------------------------------------------------------------- set-up

// The name is what an opener by name would open; the standard streams have
// none, so their calls pass "" and Path stays all zeros.
static void ResetTextStream(TTextStream* stream, const char* name) {
  memset(stream, 0, sizeof *stream);
  stream->Descriptor = -1;
  stream->State = tssClosed;
  stream->Capacity = kStreamCapacity;
  stream->BufferAddress = stream->Storage;
  stream->OpenHandler = OpenByName;
  // The style is always tlbsLF here; the CR LF and CR branches are kept on
  // purpose, so that the one style variable alone decides every line end.
  switch (DefaultLineBreakStyle) {
    case tlbsLF: stream->LineBreak[0] = 1; stream->LineBreak[1] = '\n'; break;
    case tlbsCRLF:
      stream->LineBreak[0] = 2;
      stream->LineBreak[1] = '\r';
      stream->LineBreak[2] = '\n';
      break;
    case tlbsCR: stream->LineBreak[0] = 1; stream->LineBreak[1] = '\r'; break;
  }
  for (int i = 0; i < 255 && name[i]; ++i) stream->Path[i] = name[i];
}

bool IsTerminal(int32_t descriptor) {
  TTerminalAttributes attributes;
  return SysGetTerminalAttributes(descriptor, &attributes) != -1;
}

static void OpenStandardStream(TTextStream* stream, TTextStreamState state,
                               int32_t descriptor) {
  ResetTextStream(stream, "");
  stream->Descriptor = descriptor;
  stream->State = state;
  stream->CloseHandler = CloseDescriptor;
  if (state == tssInput) {
    stream->TransferHandler = FillFromDescriptor;
  } else {
    stream->TransferHandler = DrainToDescriptor;
    if (IsTerminal(descriptor)) stream->FlushHandler = DrainToDescriptor;
  }
}

void SetUpStandardStreams() {
  static const struct {
    TTextStream* Stream;
    TTextStreamState State;
    int32_t Descriptor;
  } kStandardStreams[] = {
      {&ConsoleIn, tssInput, 0},   {&ConsoleOut, tssOutput, 1},
      {&ConsoleErr, tssOutput, 2}, {&RuntimeOut, tssOutput, 1},
      {&RuntimeErr, tssOutput, 2},
  };
  for (const auto& s : kStandardStreams) {
    OpenStandardStream(s.Stream, s.State, s.Descriptor);
  }
}

// ---------------------------------------------------------------- output

// A full buffer is written out only when a later byte does not fit, so
// write-outs from here are always of exactly Capacity bytes. Once one has
// failed, this and every later piece of the item is dropped: a later
// write-out that succeeded would clear the failure, and the item would be
// written with a gap and no error.
void PutBytes(TTextStream* stream, const uint8_t* bytes, int32_t count) {
  for (;;) {
    if (PendingIoError != 0) return;
    int32_t room = stream->Capacity - stream->Position;
    if (count <= room) break;
    memcpy(stream->BufferAddress + stream->Position, bytes, room);
    stream->Position += room;
    stream->TransferHandler(stream);
    bytes += room;
    count -= room;
  }
  memcpy(stream->BufferAddress + stream->Position, bytes, count);
  stream->Position += count;
}

static void PutSpaces(TTextStream* stream, int32_t count) {
  static const uint8_t kSpaces[32] = {
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  for (; count > 32; count -= 32) PutBytes(stream, kSpaces, 32);
  PutBytes(stream, kSpaces, count);
}

// Sets the error for a stream that is not open for output; true if it is.
static bool CheckOutputState(TTextStream* stream) {
  if (stream->State == tssOutput) return true;
  PendingIoError = stream->State == tssInput ? reNotForOutput : reStreamClosed;
  return false;
}

void WriteText(TTextStream* stream, const TText* text, int32_t width) {
  if (PendingIoError != 0) return;
  if (!CheckOutputState(stream)) return;
  if (text[0] < width) PutSpaces(stream, width - text[0]);
  PutBytes(stream, text + 1, text[0]);
}

void FormatUnsigned(uint32_t value, TText* text) {
  uint8_t digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<uint8_t>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  int length = text[0];
  while (count > 0) text[1 + length++] = digits[--count];
  text[0] = static_cast<uint8_t>(length);
}

void FormatDecimal(int32_t value, TText* text) {
  text[0] = 0;
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    text[0] = 1;
    text[1] = '-';
    magnitude = 0u - magnitude;
  }
  FormatUnsigned(magnitude, text);
}

void WriteInteger(TTextStream* stream, int32_t value, int32_t width) {
  if (PendingIoError != 0) return;
  uint8_t text[12];
  FormatDecimal(value, text);
  WriteText(stream, text, width);
}

void WriteUnsigned(TTextStream* stream, uint32_t value, int32_t width) {
  if (PendingIoError != 0) return;
  uint8_t text[12];
  text[0] = 0;
  FormatUnsigned(value, text);
  WriteText(stream, text, width);
}

void WriteLineEnd(TTextStream* stream) {
  if (PendingIoError != 0) return;
  if (!CheckOutputState(stream)) return;
  PutBytes(stream, stream->LineBreak + 1, stream->LineBreak[0]);
  if (stream->FlushHandler) stream->FlushHandler(stream);
}

void EndWrite(TTextStream* stream) {
  if (stream->FlushHandler) stream->FlushHandler(stream);
}

void FlushStream(TTextStream* stream) {
  if (PendingIoError != 0) return;
  if (CheckOutputState(stream)) stream->TransferHandler(stream);
}

// ----------------------------------------------------------------- input

bool ReadReady(TTextStream* stream) {
  if (PendingIoError != 0) return false;
  switch (stream->State) {
    case tssInput:
      if (stream->Position >= stream->Limit) stream->TransferHandler(stream);
      return true;
    case tssOutput:
    case tssAppend:
      PendingIoError = reNotForInput;
      return false;
    default:
      PendingIoError = reStreamClosed;
      return false;
  }
}

// Consumes through LF, CR LF, or a CR followed by anything else. A CR that
// ends the buffer fetches more input to see whether an LF follows. At the
// end of input the stream's flush handler runs, kept on purpose like every
// handler of the record although the console's input stream has none.
void EndReadLine(TTextStream* stream) {
  if (!ReadReady(stream)) return;
  for (;;) {
    if (stream->Position >= stream->Limit) {
      if (stream->FlushHandler) stream->FlushHandler(stream);
      return;
    }
    uint8_t current = stream->BufferAddress[stream->Position++];
    if (current == '\n') return;
    if (stream->Position >= stream->Limit) {
      stream->TransferHandler(stream);
      if (stream->Position >= stream->Limit) continue;
    }
    if (current == '\r') {
      if (stream->BufferAddress[stream->Position] == '\n') ++stream->Position;
      return;
    }
  }
}

}  // extern "C"

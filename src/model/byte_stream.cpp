// The model reader's one stream. Its constructor is constexpr, so it is
// constant-initialised: empty before any dynamic initialiser of the program
// runs, whatever the order of the files.
#include "model/byte_stream.h"

constinit ByteStream g_byteStream;

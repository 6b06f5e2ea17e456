#pragma once

// Decoding a picture file with stb, into four channels (red, green, blue,
// alpha), with little of the calling thread's stack: stb's GIF decoder keeps
// its state, an LZW table and two palettes, in a local variable of 34 KB, more
// than a main thread started under `ulimit -s 32` has, so for GIF the same
// steps run with that state on the heap. Null, with stbi_failure_reason()
// saying why, when the bytes cannot be decoded; free with stbi_image_free.
unsigned char* DecodeRgba(const unsigned char* bytes, int length, int* width, int* height);

#pragma once

#include <cstddef>
#include <cstdint>

namespace kite {

// Reader of uncompressed and run-length TGA files (true colour and grey). The image
// decoder falls back to it, and the tile map atlas reads its map from it. Plain functions
// without state; any thread may call them.

enum {
  TGA_OK = 0,
  TGA_ERROR_FILE_OPEN = 1,
  TGA_ERROR_READING_FILE = 2,     // pixel data missing or cut short
  TGA_ERROR_INDEXED_COLOR = 3,    // colour-mapped images are not read
  TGA_ERROR_MEMORY = 4,           // no memory, a short header or a refused size
  TGA_ERROR_COMPRESSED_FILE = 5,  // an image type or pixel depth that is not read
};

// A loaded file. Allocated with malloc by the loaders and freed with tgaDestroy.
struct tImageTGA {
  int status;
  unsigned char type, pixelDepth;
  // Pixels; width and height are positive once the header passed.
  int16_t width, height;
  // width × height × pixelDepth / 8 bytes (malloc): bytes R, G, B (, A) for depths of 24
  // and 32, 16-bit pixels as stored. Rows run bottom first, as a file without the
  // top-first flag stores them; the rows of a top-first file are reversed.
  unsigned char* imageData;
  int flipped;
};

// Reads type, size, depth and the top-first flag from an 18-byte header.
bool tgaLoadHeader(const unsigned char* buffer, size_t bufSize, tImageTGA* info);
// Copies the uncompressed pixels from byte 18 into info->imageData, swapping blue and red
// for depths of 24 and 32. False when the data is shorter than the image.
bool tgaLoadImageData(const unsigned char* buffer, size_t bufSize, tImageTGA* info);
// Expands the run-length packets from byte 18. False when the data ends before the last
// pixel.
bool tgaLoadRLEImageData(const unsigned char* buffer, size_t bufSize, tImageTGA* info);
// Reverses the rows and clears `flipped`; status TGA_ERROR_MEMORY when no row buffer.
void tgaFlipImage(tImageTGA* info);

// Loads a whole file from memory. Null only for null bytes (or no memory for the record);
// otherwise the record's `status` tells whether the pixels are there. Pixel data shorter
// than the header's size (uncompressed, or run-length packets that end early) is status
// TGA_ERROR_READING_FILE and is found before any pixel buffer is allocated: imageData
// stays null. The caller frees the record with tgaDestroy.
tImageTGA* tgaLoadBuffer(const unsigned char* buffer, long size);
// Reads the file through the file layer and loads it; null when there is no data.
tImageTGA* tgaLoad(const char* filename);
// Frees the pixels and the record; nothing for null.
void tgaDestroy(tImageTGA* info);

}  // namespace kite

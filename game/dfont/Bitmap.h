#pragma once

#include <cstdint>

namespace dfont {

// Pixels are 32-bit words whose bytes in memory are red, green, blue, alpha (uploaded as
// GL_RGBA / GL_UNSIGNED_BYTE); written as a constant a colour reads 0xAABBGGRR.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words assume little endian");

inline uint8_t pixelChannel(uint32_t pixel, int channel) { return uint8_t(pixel >> (8 * channel)); }
inline uint32_t makePixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (a & 0xFF) << 24;
}

// A picture of 32-bit pixels with a transparent border of `padding` pixels around its
// drawable area. Coordinates of getPixel, setPixel and contains are those of the drawable
// area; the border lies at -padding .. -1 and width .. width + padding - 1. Reads outside
// the stride answer 0 and writes outside it are dropped. GL thread only.
class IBitmap {
 public:
  virtual ~IBitmap() = default;

  // Deletes the bitmap.
  virtual void release() = 0;
  // Stride size minus twice the padding.
  virtual int getWidth() const = 0;
  virtual int getHeight() const = 0;
  virtual int getPadding() const = 0;
  virtual int getStrideWidth() const = 0;
  virtual int getStrideHeight() const = 0;
  virtual int getBitsPerPixel() const = 0;
  // Rows top to bottom, each getStrideWidth words.
  virtual uint32_t* getBuffer() = 0;
  // 1 when the bitmap owns its buffer.
  virtual unsigned getFlags() const = 0;
  virtual uint32_t getPixel(int x, int y) const = 0;
  virtual void setPixel(uint32_t value, int x, int y) = 0;
  // True inside the stride, the padding ring included.
  virtual bool contains(int x, int y) const = 0;
};

class Bitmap_32bits : public IBitmap {
 public:
  static constexpr unsigned kOwnsBuffer = 1;
  // Neither stride side may pass this; glyph boxes are capped well below it.
  static constexpr int kMaxStride = 4096;

  // A zero-filled (transparent black) bitmap that owns its buffer; null for a stride
  // side outside 1 .. kMaxStride or a padding that leaves a negative drawable area.
  static Bitmap_32bits* create(int strideWidth, int strideHeight, int padding);

  ~Bitmap_32bits() override;
  Bitmap_32bits(const Bitmap_32bits&) = delete;
  Bitmap_32bits& operator=(const Bitmap_32bits&) = delete;

  void release() override { delete this; }
  int getWidth() const override { return _strideWidth - 2 * _padding; }
  int getHeight() const override { return _strideHeight - 2 * _padding; }
  int getPadding() const override { return _padding; }
  int getStrideWidth() const override { return _strideWidth; }
  int getStrideHeight() const override { return _strideHeight; }
  int getBitsPerPixel() const override { return 32; }
  uint32_t* getBuffer() override { return _buffer; }
  unsigned getFlags() const override { return _ownsBuffer ? kOwnsBuffer : 0; }
  uint32_t getPixel(int x, int y) const override;
  void setPixel(uint32_t value, int x, int y) override;
  bool contains(int x, int y) const override;

 private:
  Bitmap_32bits(uint32_t* buffer, int strideWidth, int strideHeight, int padding);

  uint32_t* _buffer;
  int _strideWidth;
  int _strideHeight;
  int _padding;
  bool _ownsBuffer = true;
};

}  // namespace dfont

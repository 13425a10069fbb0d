/*
 * Reads a binary property list ("bplist00") into the engine's Value tree. readBinaryPropertyList
 * checks the magic, then BinaryListReader reads the trailer to find the offset table and top
 * object and reads objects recursively from there: booleans, integers, reals, ASCII and UTF-16
 * strings become Values, arrays ValueVectors and dictionaries ValueMaps with string keys. Dates,
 * data, null, sets and UIDs are dropped inside containers and refused as the top object. Every
 * object, byte of text and container entry is charged against a budget that grows with the input's
 * length, and depth and cycles are checked, so a short list cannot expand without bound. The last
 * failure becomes a text fault; integers beyond 64 bits are gathered into a note.
 */
#include "kite/platform/linux/BinaryPropertyList.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "kite/base/StringUtils.h"
#include "kite/math/NumberText.h"

namespace kite {

namespace {

// The layout: "bplist00", the objects, the offset table (one offset per object), and a
// 32-byte trailer: 6 unused bytes, the offset size, the object reference size, then three
// 8-byte numbers: the object count, the top object and where the offset table starts. All
// numbers are big-endian.
constexpr char kBinaryListMagic[] = "bplist";
// Six magic bytes and two version bytes.
constexpr std::size_t kBinaryListHeaderSize = 8;
constexpr std::size_t kBinaryListTrailerSize = 32;

// The memory an entry takes in its container, charged for the entries a container counts
// before it takes room for them: a vector's value; a map's node (the pair, the link to the next
// node and the cached hash) and bucket.
constexpr std::size_t kVectorEntryCost = sizeof(Value);
constexpr std::size_t kMapEntryCost = sizeof(ValueMap::value_type) + 3 * sizeof(void*);

// Big-endian: {0x01, 0x02} gives 0x0102 = 258; size 0 gives 0. Callers pass at most 8 bytes, so
// nothing is shifted out.
uint64_t readBinaryListNumber(const unsigned char* p, std::size_t size) {
  uint64_t number = 0;
  for (std::size_t i = 0; i < size; ++i) number = number << 8 | p[i];
  return number;
}

class BinaryListReader {
 public:
  // The budget is fixed here from the input length and only spent afterwards.
  BinaryListReader(const unsigned char* bytes, std::size_t length)
      : _bytes(bytes),
        _length(length),
        _budget(kBinaryListCostPerByte * length + kBinaryListCostAllowance) {}

  // A left-out top object is refused because there would be nothing to hand back as the root.
  bool read(Value* root, std::string* note) {
    if (!readTrailer()) return false;
    bool leftOut = false;
    if (!readObject(_topObject, 1, root, &leftOut)) return false;
    if (leftOut) {
      return fail(
          "its top object (object %llu) is a date, data, null, set or UID, which are "
          "not read",
          ull(_topObject));
    }
    *note = _outsideIntegers.note();
    return true;
  }

  const std::string& fault() const { return _fault; }

 private:
  static unsigned long long ull(uint64_t number) { return number; }

  // Keeps the text, cut to 255 characters, and answers false so callers can return it directly.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    _fault = text;
    return false;
  }

  bool readTrailer() {
    // The smallest list is 8 header bytes, a one-byte object, a one-byte offset and the 32-byte
    // trailer: 42 bytes.
    if (_length < kBinaryListHeaderSize + 2 + kBinaryListTrailerSize) {
      return fail("%zu bytes cannot hold a header, an object, an offset and the trailer", _length);
    }
    // The caller has already matched "bplist"; only the two version bytes are checked here.
    if (std::memcmp(_bytes + 6, "00", 2) != 0) {
      const std::string version = StringUtils::printableText(
          std::string_view(reinterpret_cast<const char*>(_bytes) + 6, 2));
      return fail("version \"%s\" is not read (only \"00\")", version.c_str());
    }
    const unsigned char* trailer = _bytes + _length - kBinaryListTrailerSize;
    _offsetSize = trailer[6];
    _referenceSize = trailer[7];
    if (_offsetSize < 1 || _offsetSize > 8) {
      return fail("its trailer gives an offset size of %u bytes (1 to 8 are read)", _offsetSize);
    }
    if (_referenceSize < 1 || _referenceSize > 8) {
      return fail("its trailer gives an object reference size of %u bytes (1 to 8 are read)",
                  _referenceSize);
    }
    _objectCount = readBinaryListNumber(trailer + 8, 8);
    _topObject = readBinaryListNumber(trailer + 16, 8);
    const uint64_t table = readBinaryListNumber(trailer + 24, 8);
    // The bytes before the trailer: the offset table must start after the header and all its
    // offsets must end before the trailer.
    const std::size_t tableRoom = _length - kBinaryListTrailerSize;
    if (_objectCount == 0) return fail("its trailer gives no objects");
    // Every number is compared before it is multiplied or added, so that 64-bit sizes
    // cannot wrap.
    if (table <= kBinaryListHeaderSize || table > tableRoom ||
        _objectCount > (tableRoom - table) / _offsetSize) {
      return fail(
          "its offset table (%llu offsets of %u bytes at %llu) does not lie between "
          "the objects and the trailer",
          ull(_objectCount), _offsetSize, ull(table));
    }
    if (_topObject >= _objectCount) {
      return fail("its top object %llu is past its %llu objects", ull(_topObject),
                  ull(_objectCount));
    }
    _objectsEnd = std::size_t(table);
    // One flag per object; the check above bounds the count by the input length, so this
    // allocation is small.
    _open.assign(std::size_t(_objectCount), false);
    return true;
  }

  // Where `object` starts, inside the object area.
  bool offsetOf(uint64_t object, std::size_t* offset) {
    // The entry lies inside the table because readTrailer proved all offsets fit and callers only
    // pass objects below _objectCount.
    const uint64_t at =
        readBinaryListNumber(_bytes + _objectsEnd + std::size_t(object) * _offsetSize, _offsetSize);
    // The start must lie past the header and before the table, so at least the marker byte can be
    // read.
    if (at < kBinaryListHeaderSize || at >= _objectsEnd) {
      return fail("object %llu lies outside the object area (offset %llu)", ull(object), ull(at));
    }
    *offset = std::size_t(at);
    return true;
  }

  // Whether `size` bytes from `position` lie inside the object area.
  bool fits(uint64_t object, std::size_t position, uint64_t size) {
    // A subtraction, so a 64-bit size cannot wrap; callers keep position at or below _objectsEnd.
    if (size > _objectsEnd - position) {
      return fail("object %llu (%llu bytes at %zu) runs past the object area", ull(object),
                  ull(size), position);
    }
    return true;
  }

  bool charge(uint64_t cost) {
    // In the same form; _spent never exceeds _budget.
    if (cost > _budget - _spent) {
      return fail(
          "its objects would expand past %llu (%zu per object reached, one per byte of text and "
          "the room of each entry a container counts: %zu per byte of the list and %zu more)",
          ull(_budget), kBinaryListObjectCost, kBinaryListCostPerByte, kBinaryListCostAllowance);
    }
    _spent += cost;
    return true;
  }

  // The count in the marker's low four bits, or (when they are all set) in the integer
  // object that follows; *position moves past it. Counts of `unit`-byte items that would not
  // fit in the object area are refused.
  bool readCount(uint64_t object, unsigned char marker, std::size_t* position, uint64_t unit,
                 uint64_t* count) {
    *count = marker & 0x0F;
    // A low nibble of 0x0F means an integer object follows with the count: marker 0x5F then 0x10
    // 0x20 gives 32 ASCII bytes.
    if (*count == 0x0F) {
      if (!fits(object, *position, 1)) return false;
      const unsigned char sizeMarker = _bytes[*position];
      if ((sizeMarker & 0xF0) != 0x10 || (sizeMarker & 0x0F) > 3) {
        return fail(
            "object %llu has a count that is not an integer of 1 to 8 bytes (marker "
            "0x%02x)",
            ull(object), sizeMarker);
      }
      const std::size_t size = std::size_t(1) << (sizeMarker & 0x0F);
      if (!fits(object, *position + 1, size)) return false;
      *count = readBinaryListNumber(_bytes + *position + 1, size);
      *position += 1 + size;
    }
    // Caps the count so later products such as count × reference size stay within the object area.
    if (*count > (_objectsEnd - *position) / unit) {
      return fail("object %llu counts %llu items of %llu bytes, past the object area", ull(object),
                  ull(*count), ull(unit));
    }
    return true;
  }

  bool readReference(std::size_t at, uint64_t container, uint64_t* object) {
    *object = readBinaryListNumber(_bytes + at, _referenceSize);
    if (*object >= _objectCount) {
      return fail("object %llu refers to object %llu, past the %llu objects", ull(container),
                  ull(*object), ull(_objectCount));
    }
    return true;
  }

  bool readAscii(uint64_t object, std::size_t position, uint64_t count, Value* out) {
    // One unit of budget per byte of text.
    if (!charge(count)) return false;
    const char* text = reinterpret_cast<const char*>(_bytes + position);
    for (std::size_t i = 0; i < count; ++i) {
      if (static_cast<unsigned char>(text[i]) > 0x7F) {
        return fail("object %llu is an ASCII string holding the byte 0x%02x", ull(object),
                    static_cast<unsigned char>(text[i]));
      }
    }
    *out = Value(std::string(text, strnlen(text, std::size_t(count))));
    return true;
  }

  bool readUtf16(uint64_t object, std::size_t position, uint64_t count, Value* out) {
    // A unit becomes at most three bytes of UTF-8 (a pair of them four).
    if (!charge(3 * count)) return false;
    char encoded[8];
    std::size_t length = 0;
    // Two passes: the first finds unpaired surrogates and sums the UTF-8 length, the second
    // appends after a single reserve.
    if (!forEachCodePoint(position, count, [&](uint32_t point) {
          length += std::size_t(cc_utf8_encode_char(point, encoded));
        })) {
      return fail("object %llu is a UTF-16 string holding an unpaired surrogate", ull(object));
    }
    std::string text;
    text.reserve(length);
    forEachCodePoint(position, count, [&](uint32_t point) {
      text.append(encoded, std::size_t(cc_utf8_encode_char(point, encoded)));
    });
    *out = Value(std::move(text));
    return true;
  }

  // Hands `take` the code points of the UTF-16 units up to the first zero one; false at an
  // unpaired surrogate.
  template <typename Take>
  bool forEachCodePoint(std::size_t position, uint64_t count, Take take) {
    for (std::size_t i = 0; i < count; ++i) {
      uint32_t unit = uint32_t(readBinaryListNumber(_bytes + position + 2 * i, 2));
      // A zero unit ends the string, as a zero byte does in readAscii.
      if (unit == 0) break;
      if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const uint32_t low =
            i + 1 < count ? uint32_t(readBinaryListNumber(_bytes + position + 2 * (i + 1), 2)) : 0;
        if (low < 0xDC00 || low > 0xDFFF) return false;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
      take(unit);
    }
    return true;
  }

  // Integers of 1, 2 and 4 bytes are unsigned, of 8 and 16 bytes signed (two's complement).
  // The low 32 bits are kept; a 16-byte one outside 64 bits reads as the nearest real.
  bool readInteger(uint64_t object, std::size_t position, uint64_t size, Value* out) {
    const unsigned char* at = _bytes + position;
    // A 16-byte integer fits in 64 bits only when its high half is the sign extension of the low
    // half; else it becomes a double and is noted.
    if (size == 16) {
      const uint64_t high = readBinaryListNumber(at, 8);
      const uint64_t low = readBinaryListNumber(at + 8, 8);
      const uint64_t signOfLow = low >> 63 ? ~uint64_t(0) : 0;
      if (high != signOfLow) {
        const __int128 number = static_cast<__int128>(static_cast<unsigned __int128>(high) << 64 |
                                                      static_cast<unsigned __int128>(low));
        *out = Value(static_cast<double>(number));
        _outsideIntegers.add("object " + std::to_string(object), out->asDouble());
        return true;
      }
    }
    // Keeps the last bytes, at most four: the 2-byte 0xFFFF reads 65535 and the 8-byte −1 keeps
    // 0xFFFFFFFF and reads −1.
    const std::size_t kept = std::min<std::size_t>(std::size_t(size), 4);
    *out = Value(
        static_cast<int>(static_cast<uint32_t>(readBinaryListNumber(at + size - kept, kept))));
    return true;
  }

  // Marks a container as being read; a reference back to it is a cycle.
  bool open(uint64_t object, int depth) {
    // The depth limit bounds the recursion of readObject.
    if (depth > kBinaryListMaxDepth) {
      return fail("object %llu nests containers deeper than %d levels", ull(object),
                  kBinaryListMaxDepth);
    }
    // The flag is cleared once a container is read, so one container shared by several parents is
    // read each time; only a reference from inside itself fails.
    if (_open[std::size_t(object)]) {
      return fail("object %llu holds itself (a cycle of references)", ull(object));
    }
    _open[std::size_t(object)] = true;
    return true;
  }

  bool readArray(uint64_t object, std::size_t position, uint64_t count, int depth, Value* out) {
    if (!open(object, depth)) return false;
    // Charged before reserve, so a huge count fails before any memory is taken.
    if (!charge(count * kVectorEntryCost)) return false;
    ValueVector vector;
    vector.reserve(std::size_t(count));
    for (std::size_t i = 0; i < count; ++i) {
      uint64_t item = 0;
      Value value;
      bool leftOut = false;
      if (!readReference(position + i * _referenceSize, object, &item) ||
          !readObject(item, depth + 1, &value, &leftOut)) {
        return false;
      }
      // Left-out kinds are dropped, so the array may hold fewer than count values.
      if (!leftOut) vector.push_back(std::move(value));
    }
    _open[std::size_t(object)] = false;
    *out = Value(std::move(vector));
    return true;
  }

  bool readDictionary(uint64_t object, std::size_t position, uint64_t count, int depth,
                      Value* out) {
    if (!open(object, depth)) return false;
    if (!charge(count * kMapEntryCost)) return false;
    ValueMap map;
    map.reserve(std::size_t(count));
    // All key references come first, then all value references.
    const std::size_t values = position + std::size_t(count) * _referenceSize;
    for (std::size_t i = 0; i < count; ++i) {
      uint64_t keyObject = 0;
      uint64_t valueObject = 0;
      if (!readReference(position + i * _referenceSize, object, &keyObject) ||
          !readReference(values + i * _referenceSize, object, &valueObject)) {
        return false;
      }
      Value key;
      Value value;
      bool leftOut = false;
      if (!readObject(keyObject, depth + 1, &key, &leftOut)) return false;
      if (key.getType() != Value::Type::STRING) {
        return fail("object %llu has a key (object %llu) that is not a string", ull(object),
                    ull(keyObject));
      }
      if (!readObject(valueObject, depth + 1, &value, &leftOut)) return false;
      // A repeated key keeps the last value read.
      if (!leftOut) map[key.asString()] = std::move(value);
    }
    _open[std::size_t(object)] = false;
    *out = Value(std::move(map));
    return true;
  }

  // Reads `object` at `depth` (the top object at 1). *leftOut is set for the kinds left out.
  bool readObject(uint64_t object, int depth, Value* out, bool* leftOut) {
    *leftOut = false;
    std::size_t position = 0;
    // Every reference is charged, so one object referred to many times costs each time.
    if (!charge(kBinaryListObjectCost) || !offsetOf(object, &position)) return false;
    const unsigned char marker = _bytes[position++];
    const unsigned low = marker & 0x0F;
    uint64_t count = 0;
    switch (marker >> 4) {
      case 0x0:
        // 0x08 is false, 0x09 true, 0x00 null (left out); any other marker here is unknown.
        if (marker == 0x08 || marker == 0x09) {
          *out = Value(marker == 0x09);
          return true;
        }
        *leftOut = marker == 0x00;
        if (*leftOut) return true;
        break;
      case 0x1:
        // Low nibbles 0 to 4 give integers of 1, 2, 4, 8 and 16 bytes.
        if (low > 4) break;
        count = uint64_t(1) << low;
        return fits(object, position, count) && readInteger(object, position, count, out);
      case 0x2:
        // 0x22 is a 4-byte float and 0x23 an 8-byte double, whose big-endian bits are copied into
        // the host's number.
        if (low == 2) {
          if (!fits(object, position, 4)) return false;
          const uint32_t bits = uint32_t(readBinaryListNumber(_bytes + position, 4));
          float number = 0;
          std::memcpy(&number, &bits, sizeof number);
          *out = Value(number);
          return true;
        }
        if (low == 3) {
          if (!fits(object, position, 8)) return false;
          const uint64_t bits = readBinaryListNumber(_bytes + position, 8);
          double number = 0;
          std::memcpy(&number, &bits, sizeof number);
          *out = Value(number);
          return true;
        }
        break;
      case 0x3:
        // 0x33 is a date, eight bytes, bounds-checked and left out.
        if (marker != 0x33) break;
        *leftOut = true;
        return fits(object, position, 8);
      case 0x4:
        *leftOut = true;
        // Data: only its count and bounds are checked.
        return readCount(object, marker, &position, 1, &count);
      case 0x5:
        return readCount(object, marker, &position, 1, &count) &&
               readAscii(object, position, count, out);
      case 0x6:
        return readCount(object, marker, &position, 2, &count) &&
               readUtf16(object, position, count, out);
      case 0x8:
        *leftOut = true;
        // A UID of low + 1 bytes, left out.
        return fits(object, position, low + 1);
      case 0xA:
        return readCount(object, marker, &position, _referenceSize, &count) &&
               readArray(object, position, count, depth, out);
      case 0xC:
        *leftOut = true;
        // A set is left out without reading its members.
        return readCount(object, marker, &position, _referenceSize, &count);
      case 0xD:
        // Two references per entry, one key and one value.
        return readCount(object, marker, &position, 2 * uint64_t(_referenceSize), &count) &&
               readDictionary(object, position, count, depth, out);
      default:
        break;
    }
    return fail("object %llu has the unknown marker 0x%02x", ull(object), marker);
  }

  const unsigned char* _bytes;
  std::size_t _length;
  unsigned _offsetSize = 0;
  unsigned _referenceSize = 0;
  uint64_t _objectCount = 0;
  uint64_t _topObject = 0;
  // Where the offset table starts: the objects lie before it.
  std::size_t _objectsEnd = 0;
  // Containers being read, by object.
  std::vector<bool> _open;
  uint64_t _budget;
  uint64_t _spent = 0;
  OutsideIntegers _outsideIntegers;
  std::string _fault;
};

}  // namespace

// Only "bplist" is compared; the version is checked by the reader.
bool isBinaryPropertyList(const char* bytes, std::size_t length) {
  return bytes && length >= kBinaryListHeaderSize &&
         std::memcmp(bytes, kBinaryListMagic, sizeof kBinaryListMagic - 1) == 0;
}

void OutsideIntegers::add(const std::string& place, double value) {
  // Counts every integer but keeps only the first place and value.
  if (_count++ == 0) {
    _firstPlace = place;
    _firstValue = value;
  }
}

std::string OutsideIntegers::note() const {
  if (_count == 0) return "";
  return std::to_string(_count) + (_count == 1 ? " integer" : " integers") +
         " outside 64 bits read as the nearest real (the first, " + _firstPlace + ", as " +
         numberText(_firstValue, 17) + ")";
}

bool readBinaryPropertyList(const char* bytes, std::size_t length, Value* root, std::string* fault,
                            std::string* note) {
  *root = Value();
  fault->clear();
  if (note) note->clear();
  if (!isBinaryPropertyList(bytes, length)) {
    *fault = "it does not start with \"bplist\"";
    return false;
  }
  BinaryListReader reader(reinterpret_cast<const unsigned char*>(bytes), length);
  Value value;
  std::string noteText;
  // Read into a local, so the root stays empty on failure.
  if (!reader.read(&value, &noteText)) {
    *fault = reader.fault();
    return false;
  }
  *root = std::move(value);
  if (note) *note = std::move(noteText);
  return true;
}

}  // namespace kite

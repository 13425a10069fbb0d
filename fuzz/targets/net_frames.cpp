// The socket's frame splitting: an arbitrary byte stream fed in arbitrary pieces must give
// exactly the whole frames it holds, in order, whatever the cut; each frame body then goes
// the way of a received message (CFMessage, DataDecoder).
//
// Input: pieces, each a length byte (0 means 1000 bytes) followed by that many stream bytes.
#include <string>
#include <vector>

#include "game/net/CFData.h"
#include "game/net/CFMessage.h"
#include "game/net/DataDecoder.h"
#include "game/net/FrameSplitter.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngine();
  {
    fuzz::AllocationBudget budget(size, 256 * 1024);
    fuzz::InputReader in(data, size);
    FrameSplitter splitter;
    std::string stream;
    std::string delivered;
    size_t largestPiece = 0;
    int frames = 0;
    while (!in.empty()) {
      const uint8_t length = in.byte();
      const std::string_view piece = in.take(length == 0 ? 1000 : length);
      stream += piece;
      largestPiece = std::max(largestPiece, piece.size());
      const int count = splitter.append(
          reinterpret_cast<const unsigned char*>(piece.data()), int(piece.size()),
          [&](const unsigned char* frame, int frameSize) {
            FUZZ_CHECK(frameSize == FrameSplitter::frameSizeAt(frame));
            delivered.append(reinterpret_cast<const char*>(frame), size_t(frameSize));
            // The body as the network front reads it.
            CFMessage* message =
                CFMessage::createWithData(CFData::create(frame + 2, frameSize - 2));
            FUZZ_CHECK((message == nullptr) == (frameSize == 2));
            if (message != nullptr) {
              message->seek(0);
              DataDecoder* decoder = DataDecoder::create(message);
              decoder->getShort();
              decoder->getString();
              FUZZ_CHECK(message->getReadPosition() <= frameSize - 2);
            }
          });
      frames += count;
      FUZZ_CHECK(count >= 0);
      // Nothing more than one unfinished frame waits, in a buffer of bounded size.
      FUZZ_CHECK(splitter.pending() < splitter.pendingFrameSize());
      FUZZ_CHECK(size_t(splitter.capacity()) <=
                 65537 + largestPiece + size_t(FrameSplitter::kBlock));
    }
    // The reference cut of the whole stream.
    size_t whole = 0;
    int expectedFrames = 0;
    while (stream.size() - whole >= 2) {
      const size_t frameSize = size_t(uint8_t(stream[whole]) << 8 | uint8_t(stream[whole + 1])) + 2;
      if (stream.size() - whole < frameSize) break;
      whole += frameSize;
      ++expectedFrames;
    }
    FUZZ_CHECK(frames == expectedFrames);
    FUZZ_CHECK(delivered == stream.substr(0, whole));
    FUZZ_CHECK(size_t(splitter.pending()) == stream.size() - whole);
    fuzz::drainAutoreleasePool();
  }
  return 0;
}

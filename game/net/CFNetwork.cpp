/*
 * Bridges the one socket to the game's services. It registers itself as the socket's delegate and
 * forwards each socket event to every added service in order. Received bodies are wrapped in
 * messages, and outgoing messages are framed. Connecting and closing unset the delegate around the
 * disconnect, so services hear no close for it. Malformed frames go to one throttled log per
 * reason, and each close flushes those logs before the services hear of it.
 */
#include "game/net/CFNetwork.h"

#include "game/net/CFData.h"
#include "game/net/CFMessage.h"
#include "kite/base/Log.h"

namespace {

CFNetwork* s_network = nullptr;

}  // namespace

CFNetwork* CFNetwork::getInstance() {
  // Made on the first call; after destroyInstance, the next call makes a fresh one that registers
  // itself with the socket again.
  if (s_network == nullptr) s_network = new CFNetwork();
  return s_network;
}

void CFNetwork::destroyInstance() {
  delete s_network;
  s_network = nullptr;
}

CFNetwork::CFNetwork() { CCSocket::getInstance()->setDelegate(this); }

CFNetwork::~CFNetwork() {
  CCSocket* socket = CCSocket::getInstance();
  // Another object may have become the delegate since, so only this object's own registration is
  // undone.
  if (socket->getDelegate() == this) socket->setDelegate(nullptr);
  _services.clear();
}

void CFNetwork::addService(CFNetworkDelegate* service) { _services.push_back(service); }

int CFNetwork::connect(const char* host, uint16_t port) {
  CCSocket* socket = CCSocket::getInstance();
  // With no delegate set, the disconnect of an earlier connection reaches no service, so none gets
  // onClosed for it.
  socket->setDelegate(nullptr);
  socket->disconnect();
  socket->setDelegate(this);
  return socket->connect(host, port, true);
}

bool CFNetwork::close() {
  CCSocket* socket = CCSocket::getInstance();
  socket->setDelegate(nullptr);
  socket->disconnect();
  socket->setDelegate(this);
  return true;
}

void CFNetwork::send(CFMessage* message) {
  if (message == nullptr) return;
  message->retain();
  message->setByteOrder(_bigEndian);
  message->onSend();
  const CFData* body = message->getData();
  // The id is the body's first two bytes in the network's byte order. A body under two bytes gives
  // 0, so it is never sent.
  const int msgId = body->getLength() >= 2 ? CFData::toShort(body->getBytes(), _bigEndian) : 0;
  if (message->isFailed()) {
    kite::log("CFNetwork: message %d was not sent: it could not be written in full", msgId);
  } else if (msgId <= 0) {
    kite::log("CFNetwork: message with id %d (body of %d bytes) was not sent: ids start at 1",
              msgId, body->getLength());
  } else if (CFData* frame = message->toFrame()) {
    frame->retain();
    const bool queued = CCSocket::getInstance()->send(frame);
    frame->release();
    if (!queued) {
      for (size_t i = 0; i < _services.size(); ++i) _services[i]->onSendRefused(msgId);
    }
  }
  message->release();
}

void CFNetwork::onSocketConnecting(CCSocket*) {
  for (size_t i = 0; i < _services.size(); ++i) _services[i]->onConnecting();
}

void CFNetwork::onSocketConnected(CCSocket*, const char* host, uint16_t port) {
  for (size_t i = 0; i < _services.size(); ++i) _services[i]->onConnected(host, port);
}

void CFNetwork::onSocketConnectError(CCSocket*) {
  for (size_t i = 0; i < _services.size(); ++i) _services[i]->onConnectError();
}

void CFNetwork::onSocketClosed(CCSocket*, int code) {
  // Pending bad-frame counts are logged before the services hear of the close.
  flushBadFrameLog();
  for (size_t i = 0; i < _services.size(); ++i) _services[i]->onClosed(code);
}

void CFNetwork::onSocketClosed(CCSocket*) {
  flushBadFrameLog();
  for (size_t i = 0; i < _services.size(); ++i) _services[i]->onClosed(0);
}

void CFNetwork::onSocketData(CCSocket* socket, CFData* body) {
  body->retain();
  // A null or empty body gives no message; it is logged as a bad frame and reported through
  // onEmptyFrame instead.
  CFMessage* message = CFMessage::createWithData(body);
  if (message == nullptr) {
    logBadFrame("empty body", BadFrameOutcome::kDropped,
                "CFNetwork: empty frame from " + kite::loggedText(socket->getHost()) + " dropped");
    for (size_t i = 0; i < _services.size(); ++i) _services[i]->onEmptyFrame();
  } else {
    message->setByteOrder(_bigEndian);
    // The position is set once, before the loop: every service gets the same message object and
    // reads on from where the previous one stopped.
    message->seek(0);
    for (size_t i = 0; i < _services.size(); ++i) _services[i]->onMessage(message);
  }
  body->release();
}

void CFNetwork::logBadFrame(const std::string& kind, BadFrameOutcome outcome, std::string detail) {
  const char* became =
      outcome == BadFrameOutcome::kDropped ? "dropped" : "delivered with zero values past the end";
  const auto summary = [kind, became](int count, const std::string& last) {
    return "CFNetwork: " + std::to_string(count) + " frames from " +
           kite::loggedText(CCSocket::getInstance()->getHost()) + " (" + kind + ") " + became +
           " since the last report; the last: " + last;
  };
  // try_emplace builds a log only for a kind not seen since the last flush. Until the next close,
  // a kind keeps the summary of its first frame, and with it that frame's outcome text. The host
  // is read when a summary line is written.
  _badFrames.try_emplace(kind, summary).first->second.report(std::move(detail));
}

void CFNetwork::flushBadFrameLog() {
  for (auto& [kind, frames] : _badFrames) frames.flush();
  // Clearing lets the next frame of a kind start a new log with its own outcome.
  _badFrames.clear();
}

void CFNetwork::onSocketFrameCut(CCSocket*, CFData* partialBody) {
  const int16_t msgId = partialBody->getLength() >= 2
                            ? CFData::toShort(partialBody->getBytes(), _bigEndian)
                            : int16_t{0};
  for (size_t i = 0; i < _services.size(); ++i) _services[i]->onFrameCut(msgId);
}

void CFNetwork::onSocketReserved1(CCSocket*) {}

void CFNetwork::onSocketReserved2(CCSocket*) {
  for (size_t i = 0; i < _services.size(); ++i) _services[i]->onNetworkReserved();
}

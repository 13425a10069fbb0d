/*
 * Tracks whether a connection is up or being made, and passes a change to the handle only when the
 * state really changes. Messages are sent only while connected; otherwise they are counted in a
 * throttled log. In one call, each received body is checked for an id, turned into an action,
 * decoded, handed to the handle and destroyed.
 */
#include "game/net/NetService.h"

#include <cstdio>

#include "game/dispatch/IAction.h"
#include "game/net/CFMessage.h"
#include "game/net/DataDecoder.h"
#include "game/net/DataEncoder.h"

NetService::NetService()
    : _unsentLog([](int count, const std::string& last) {
        return "NetService: " + std::to_string(count) + (count == 1 ? " message" : " messages") +
               " not sent since the last report, for want of a connection; the last: " + last;
      }) {
  CFNetwork::getInstance()->addService(this);
  // This sets the byte order of every message the front sends and receives.
  CFNetwork::getInstance()->setByteOrder(true);
}

NetService::~NetService() { _unsentLog.flush(); }

void NetService::connect(const char* host, uint16_t port) {
  // Only the connected state is checked: a connect asked for while another is being made restarts
  // it, because the front closes first.
  if (_connected) return;
  CFNetwork::getInstance()->connect(host, port);
}

void NetService::close() {
  CFNetwork::getInstance()->close();
  // The front reports no close for this, so the flags are reset here.
  _connected = false;
  _connecting = false;
}

void NetService::send(INetMessage* action) {
  if (action == nullptr || action->getEncoder() == nullptr) return;
  if (!_connected) {
    _unsentLog.report("NetService: message " + std::to_string(action->getMsgId()) +
                      " was not sent: " +
                      (_connecting ? "the connection is still being made (wait for event 12)"
                                   : "there is no connection to the game server"));
    return;
  }
  CFNetwork::getInstance()->send(action->getEncoder()->getData());
}

void NetService::onConnecting() {
  _connected = false;
  _connecting = true;
}

void NetService::onConnected(const char*, uint16_t) {
  _connecting = false;
  if (_connected) return;
  _connected = true;
  // Unsent messages counted before the connection are logged now.
  _unsentLog.flush();
  if (_handle != nullptr) _handle->onConnected();
}

void NetService::onConnectError() {
  _connecting = false;
  if (_handle != nullptr) _handle->onConnectError();
}

void NetService::onClosed(int) {
  _connecting = false;
  // A close is passed on once, and only for an established connection; a close after a failed
  // connect is not.
  if (!_connected) return;
  _connected = false;
  if (_handle != nullptr) _handle->onClosed();
}

void NetService::onEmptyFrame() {
  if (_handle != nullptr) _handle->onMessageDropped(0, "empty body");
}

void NetService::onSendRefused(int16_t msgId) {
  if (_handle != nullptr) _handle->onMessageDropped(msgId, "send queue full");
}

void NetService::onFrameCut(int16_t msgId) {
  // onFrameCut arrives before onClosed(-1), so _connected still tells whether the connection was
  // up.
  if (_connected && _handle != nullptr) _handle->onMessageDropped(msgId, "frame cut by a close");
}

void NetService::onMessage(CFMessage* message) {
  const int length = message->getData()->getLength();
  if (length < 2) {
    const char* reason = "body shorter than a message id";
    char detail[128];
    std::snprintf(detail, sizeof(detail),
                  "NetService: a body of %d byte%s has no message id; dropped", length,
                  length == 1 ? "" : "s");
    CFNetwork::getInstance()->logBadFrame(reason, CFNetwork::BadFrameOutcome::kDropped, detail);
    if (_handle != nullptr) _handle->onMessageDropped(0, reason);
    return;
  }
  if (_factory == nullptr) return;
  DataDecoder* decoder = DataDecoder::create(message);
  decoder->retain();
  const auto msgId = static_cast<int16_t>(decoder->getShort());
  // Back to byte 0, so the action's decode starts where the body begins, at the id.
  decoder->rewind();

  IAction* action = _factory->createAction(msgId, decoder);
  action->decode();
  if (_handle != nullptr) _handle->onActionReceived(action);
  // The short read is found only after the handle has the action, so the action is delivered and
  // then also reported as dropped.
  if (message->hasShortRead()) {
    const char* reason = "field past the end of the body";
    char detail[200];
    std::snprintf(detail, sizeof(detail),
                  "NetService: message %d: a field of %d bytes at byte %d runs past the end of "
                  "its %d-byte body; read as zero values from there",
                  msgId, message->getShortReadWidth(), message->getShortReadPosition(), length);
    CFNetwork::getInstance()->logBadFrame(reason, CFNetwork::BadFrameOutcome::kReadAsZeroValues,
                                          detail);
    if (_handle != nullptr) _handle->onMessageDropped(msgId, reason);
  }
  decoder->release();
  // The action is destroyed before returning, so the handle must not keep it.
  _factory->destroyAction(action);
}

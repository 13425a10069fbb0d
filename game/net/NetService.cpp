#include "game/net/NetService.h"

#include <cstdio>

#include "game/dispatch/IAction.h"
#include "game/net/CFMessage.h"
#include "game/net/DataDecoder.h"
#include "game/net/DataEncoder.h"

NetService::NetService() {
  CFNetwork::getInstance()->addService(this);
  CFNetwork::getInstance()->setByteOrder(true);
}

void NetService::connect(const char* host, uint16_t port) {
  if (_connected) return;
  CFNetwork::getInstance()->connect(host, port);
}

void NetService::close() {
  CFNetwork::getInstance()->close();
  _connected = false;
}

void NetService::send(INetMessage* action) {
  if (!_connected || action == nullptr || action->getEncoder() == nullptr) return;
  CFNetwork::getInstance()->send(action->getEncoder()->getData());
}

void NetService::onConnecting() { _connected = false; }

void NetService::onConnected(const char*, uint16_t) {
  if (_connected) return;
  _connected = true;
  if (_handle != nullptr) _handle->onConnected();
}

void NetService::onConnectError() {
  if (_handle != nullptr) _handle->onConnectError();
}

void NetService::onClosed(int) {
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
    CFNetwork::getInstance()->logDroppedFrame(reason, detail);
    if (_handle != nullptr) _handle->onMessageDropped(0, reason);
    return;
  }
  if (_factory == nullptr) return;
  DataDecoder* decoder = DataDecoder::create(message);
  decoder->retain();
  const auto msgId = static_cast<int16_t>(decoder->getShort());
  decoder->rewind();

  IAction* action = _factory->createAction(msgId, decoder);
  action->decode();
  if (_handle != nullptr) _handle->onActionReceived(action);
  if (message->hasShortRead()) {
    const char* reason = "field past the end of the body";
    char detail[160];
    std::snprintf(detail, sizeof(detail),
                  "NetService: message %d: a field of %d bytes at byte %d runs past the end of "
                  "its %d-byte body",
                  msgId, message->getShortReadWidth(), message->getShortReadPosition(), length);
    CFNetwork::getInstance()->logDroppedFrame(reason, detail);
    if (_handle != nullptr) _handle->onMessageDropped(msgId, reason);
  }
  decoder->release();
  _factory->destroyAction(action);
}

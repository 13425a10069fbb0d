/*
 * Keeps the reference counts of requests and responses: a request holds its response target, and a
 * response holds its request.
 */
#include "kite/network/HttpRequest.h"

#include "kite/network/HttpResponse.h"

namespace kite::network {

HttpRequest::~HttpRequest() {
  if (_target) _target->release();
}

void HttpRequest::setResponseCallback(Ref* target, SEL_HttpResponse selector) {
  // Retaining before releasing keeps a target that is set twice from being freed in between.
  if (target) target->retain();
  if (_target) _target->release();
  _target = target;
  _selector = selector;
}

HttpResponse::HttpResponse(HttpRequest* request) : _request(request) {
  if (_request) _request->retain();
}

HttpResponse::~HttpResponse() {
  if (_request) _request->release();
}

}  // namespace kite::network

#include "shell/voice/ProximitySensor.h"

ProximitySensor* ProximitySensor::shared() {
  static ProximitySensor sensor;
  return &sensor;
}

void ProximitySensor::setProximityMonitoringEnabled(bool enabled) {
  _monitoring = enabled;
  if (!enabled) _near = false;
}

void ProximitySensor::setProximityState(bool nearUser) {
  if (!_monitoring || nearUser == _near) return;
  _near = nearUser;
  if (_handler) _handler(nearUser);
}

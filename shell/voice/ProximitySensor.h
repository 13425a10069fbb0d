#pragma once

#include <functional>

// The proximity sensor. Linux has none: tests (and whoever stands for the sensor) set the
// state through `setProximityState`. While monitoring is on, every change of state goes
// to the handler. Process-wide. Main thread.
class ProximitySensor {
 public:
  using Handler = std::function<void(bool nearUser)>;

  static ProximitySensor* shared();

  void setProximityMonitoringEnabled(bool enabled);
  bool isProximityMonitoringEnabled() const { return _monitoring; }
  bool proximityState() const { return _near; }
  void setHandler(Handler handler) { _handler = std::move(handler); }

  // A reading: whether the device is near the user.
  void setProximityState(bool nearUser);

 private:
  bool _monitoring = false;
  bool _near = false;
  Handler _handler;
};

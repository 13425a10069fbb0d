#pragma once

// The voice recorder. Recording is not available on this platform yet: no recording ever
// runs, so cancelling finds nothing to stop. Process-wide singleton. Main thread.
class RecorderManager {
 public:
  static RecorderManager* sharedManager();
  // Stops a running recording without sending it; nothing when none runs.
  void cancelRecording();
  bool isRecording() const { return false; }
};

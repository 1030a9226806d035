// The "audio" system service: android.media.AudioManager with the device's stream volumes and
// ringer mode, kept for the run and read back through its getters. Nothing sounds.
#include <algorithm>
#include <array>
#include <mutex>

#include "bridge/declare.hpp"
#include "platform/content.hpp"

namespace korvane::platform {
namespace {

using bridge::Value;

// Streams as Android numbers them, with their maximum and default volumes.
struct Stream {
  const char* name;
  int32_t max, start;
};
// The position in the table is the stream number: it becomes the value of the Java constant and
// the index into volume, so entries must not be reordered.
constexpr std::array<Stream, 6> kStreams = {{{"STREAM_VOICE_CALL", 5, 4}, {"STREAM_SYSTEM", 7, 5},
                                            {"STREAM_RING", 7, 5}, {"STREAM_MUSIC", 15, 8},
                                            {"STREAM_ALARM", 7, 6}, {"STREAM_NOTIFICATION", 7, 5}}};

// The mutex guards volume and ringer_mode, and each accessor holds it for a single read or write.
class AudioManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.media.AudioManager";
  AudioManager() {
    for (size_t i = 0; i < kStreams.size(); ++i) volume[i] = kStreams[i].start;
  }
  // Turns a stream number from the script into a checked index. With six streams, 0 to 5 pass,
  // while -1 and 6 raise IllegalArgumentException; the sign is tested first because the cast to
  // size_t would turn -1 into a huge number.
  static size_t stream(int32_t s) {
    if (s < 0 || static_cast<size_t>(s) >= kStreams.size())
      bridge::throw_java("java.lang.IllegalArgumentException", "Bad stream type " + std::to_string(s));
    return static_cast<size_t>(s);
  }
  std::mutex mu;
  std::array<int32_t, kStreams.size()> volume{};
  int32_t ringer_mode = 2;  // RINGER_MODE_NORMAL
};

const bridge::Declare<AudioManager> kAudioManager("android.media.AudioManager", [](auto& c) {
  for (size_t i = 0; i < kStreams.size(); ++i) c.constant(kStreams[i].name, Value(static_cast<int32_t>(i)));
  c.constant("RINGER_MODE_SILENT", Value(int32_t{0}));
  c.constant("RINGER_MODE_VIBRATE", Value(int32_t{1}));
  c.constant("RINGER_MODE_NORMAL", Value(int32_t{2}));
  c.constant("FLAG_SHOW_UI", Value(int32_t{1}));
  // Takes no lock, since the table is constant.
  c.method("getStreamMaxVolume", [](AudioManager&, int32_t s) { return kStreams[AudioManager::stream(s)].max; });
  c.method("getStreamVolume", [](AudioManager& a, int32_t s) {
    std::lock_guard<std::mutex> lock(a.mu);
    return a.volume[AudioManager::stream(s)];
  });
  c.method("setStreamVolume", [](AudioManager& a, int32_t s, int32_t v, int32_t) {
    // Checked before the lock is taken, so a bad stream raises without touching the state. For
    // STREAM_MUSIC a volume of 20 is then stored as 15 and -3 as 0. The last argument, the flags,
    // is ignored.
    size_t i = AudioManager::stream(s);
    std::lock_guard<std::mutex> lock(a.mu);
    a.volume[i] = std::clamp(v, 0, kStreams[i].max);  // out-of-range volumes are clamped, as Android does
  });
  c.method("getRingerMode", [](AudioManager& a) {
    std::lock_guard<std::mutex> lock(a.mu);
    return a.ringer_mode;
  });
  c.method("setRingerMode", [](AudioManager& a, int32_t mode) {
    // Unlike a volume, a bad mode is refused and not clamped, so getRingerMode returns only 0, 1
    // or 2.
    if (mode < 0 || mode > 2) bridge::throw_java("java.lang.IllegalArgumentException", "Invalid ringer mode " + std::to_string(mode));
    std::lock_guard<std::mutex> lock(a.mu);
    a.ringer_mode = mode;
  });
  c.method("isMusicActive", [](AudioManager&) { return false; });
});

const SystemServiceRegistration kAudioService("audio", [] { return one_service<AudioManager>(); });

}  // namespace
}  // namespace korvane::platform

#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <span>

struct AVFormatContext;
struct AVCodecContext;
struct AVAudioFifo;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// Layout of interleaved signed 16-bit samples.
struct PcmFormat {
  int sampleRate = 44100;
  int channels = 1;
};

// Encodes 16-bit PCM to AAC-LC, 128000 bit/s, 44100 Hz mono, in a fragmented
// MP4 file. The moov box is written first and empty, and the media follows in
// fragments of about one second that reach the file as they are cut, so any
// prefix of the growing file plays up to its last whole fragment.
class AacMp4Writer {
 public:
  static constexpr int kBitRate = 128000;
  static constexpr int kSampleRate = 44100;
  static constexpr int kFragmentUs = 1000000;

  AacMp4Writer() = default;
  AacMp4Writer(const AacMp4Writer&) = delete;
  AacMp4Writer& operator=(const AacMp4Writer&) = delete;
  ~AacMp4Writer();

  // Creates or truncates the file and writes its header. False with error() set on failure.
  bool open(const QString& path, PcmFormat input);
  // Takes interleaved samples in the input format; whole frames only.
  bool write(std::span<const int16_t> samples);
  // Cuts a fragment now with what has been encoded, so a pause does not hold back the last second.
  bool flushFragment();
  // Encodes all that is held back (the resampler's delay, a short last frame, the encoder's
  // look-ahead) into a last fragment. The file stays open for finish() and takes no more samples.
  bool drain();
  // Encodes what is buffered, writes the trailer and closes the file.
  bool finish();

  bool isOpen() const { return out_ != nullptr; }
  // Milliseconds of audio taken so far, at the output rate.
  int64_t writtenMs() const;
  QString error() const { return error_; }

 private:
  bool fail(const QString& what, int code);
  bool encodeHeld();
  bool encodeFifo(bool flushAll);
  bool sendFrame(AVFrame* frame);
  bool drainPackets();
  void close();

  AVFormatContext* out_ = nullptr;
  AVCodecContext* enc_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  AVPacket* packet_ = nullptr;
  PcmFormat input_;
  int64_t samplesSent_ = 0;
  int64_t samplesTaken_ = 0;
  bool drained_ = false;
  QString error_;
};

// The text of an FFmpeg error code.
QString ffmpegError(int code);
void quietFfmpegLog();

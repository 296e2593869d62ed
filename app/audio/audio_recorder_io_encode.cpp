/*
 * Turns 16-bit PCM into AAC inside a fragmented MP4 file with FFmpeg. Samples pass from write()
 * through the resampler, which also converts them to mono float, into a FIFO that encodeFifo()
 * cuts into encoder-sized frames; sendFrame() encodes each one and drainPackets() hands the
 * packets to the muxer. open() must succeed before samples are written, and once drained_ is set
 * no more are accepted. finish() sends the held-back sound through the same path, writes the
 * trailer and releases everything.
 */
#include "audio/audio_recorder_io_encode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <vector>

QString ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

void quietFfmpegLog() {
  // FFmpeg prints encoder statistics and demuxer chatter to stderr by default.
  av_log_set_level(AV_LOG_ERROR);
}

AacMp4Writer::~AacMp4Writer() { close(); }

// Returns false so that callers can record an error and leave in one statement. Only a negative
// code adds FFmpeg's text; 0 means the message stands alone.
bool AacMp4Writer::fail(const QString& what, int code) {
  error_ = code < 0 ? what + ": " + ffmpegError(code) : what;
  return false;
}

bool AacMp4Writer::open(const QString& path, PcmFormat input) {
  close();
  quietFfmpegLog();
  input_ = input;
  samplesSent_ = 0;
  samplesTaken_ = 0;
  drained_ = false;
  if (input.sampleRate <= 0 || input.channels <= 0) return fail("unusable input format", 0);
  const QByteArray file = path.toUtf8();
  int rc = avformat_alloc_output_context2(&out_, nullptr, "mp4", file.constData());
  if (rc < 0) return fail("mp4 muxer", rc);
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return fail("no AAC encoder", 0);
  AVStream* stream = avformat_new_stream(out_, nullptr);
  enc_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  if (!stream || !enc_ || !packet_) return fail("out of memory", AVERROR(ENOMEM));
  enc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc_->sample_rate = kSampleRate;
  av_channel_layout_default(&enc_->ch_layout, 1);
  enc_->bit_rate = kBitRate;
  enc_->profile = FF_PROFILE_AAC_LOW;
  enc_->time_base = AVRational{1, kSampleRate};
  // MP4 keeps the encoder's configuration in the file header, not in the packets, so the encoder
  // must be told before it is opened.
  if (out_->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((rc = avcodec_open2(enc_, codec, nullptr)) < 0) return fail("AAC encoder", rc);
  // Copied only after avcodec_open2, which is what fills in the configuration data the header
  // needs.
  if ((rc = avcodec_parameters_from_context(stream->codecpar, enc_)) < 0) return fail("stream", rc);
  stream->time_base = enc_->time_base;

  AVChannelLayout inLayout;
  av_channel_layout_default(&inLayout, input.channels);
  rc = swr_alloc_set_opts2(&swr_, &enc_->ch_layout, enc_->sample_fmt, kSampleRate, &inLayout,
                           AV_SAMPLE_FMT_S16, input.sampleRate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  if (rc >= 0 && input.channels > 1) {
    // The mean of the channels: the default mix adds them and clips a stereo microphone.
    std::vector<double> matrix(static_cast<size_t>(input.channels), 1.0 / input.channels);
    // For stereo each weight is 0.5, so samples of 10000 and 20000 give 15000. The matrix has to
    // be set before swr_init, which fixes the mix.
    rc = swr_set_matrix(swr_, matrix.data(), input.channels);
  }
  if (rc < 0 || (rc = swr_init(swr_)) < 0) return fail("resampler", rc);
  // frame_size is known only once the encoder is open. The FIFO starts with room for one frame and
  // grows when more is written.
  fifo_ = av_audio_fifo_alloc(enc_->sample_fmt, 1, enc_->frame_size);
  if (!fifo_) return fail("out of memory", AVERROR(ENOMEM));

  // Opening truncates an existing file, so it waits until the encoder and resampler are ready.
  if ((rc = avio_open(&out_->pb, file.constData(), AVIO_FLAG_WRITE)) < 0) return fail("open " + path, rc);
  AVDictionary* options = nullptr;
  // An empty moov up front and self-contained fragments: what makes a cut-off file readable.
  av_dict_set(&options, "movflags", "empty_moov+default_base_moof", 0);
  av_dict_set_int(&options, "frag_duration", kFragmentUs, 0);
  rc = avformat_write_header(out_, &options);
  av_dict_free(&options);
  if (rc < 0) return fail("mp4 header", rc);
  // Pushes the header to disk at once, so a reader finds it before the first fragment arrives.
  avio_flush(out_->pb);
  return true;
}

// Counts input frames against the input rate, so resampling does not affect it: 24000 frames at
// 48000 Hz are 500 ms. Sound still held in the FIFO or encoder is included.
int64_t AacMp4Writer::writtenMs() const {
  return input_.sampleRate > 0 ? samplesTaken_ * 1000 / input_.sampleRate : 0;
}

bool AacMp4Writer::write(std::span<const int16_t> samples) {
  if (!out_) return fail("not open", 0);
  if (drained_) return fail("the encoder was drained", 0);
  // A frame is one sample per channel. Five stereo samples make two frames, and the odd fifth is
  // ignored.
  const int frames = static_cast<int>(samples.size() / input_.channels);
  if (frames == 0) return true;
  // An upper bound that includes samples the resampler still holds; the number really produced is
  // got, which may be 0.
  const int room = swr_get_out_samples(swr_, frames);
  std::vector<float> converted(static_cast<size_t>(room));
  auto* outPlane = reinterpret_cast<uint8_t*>(converted.data());
  const auto* inPlane = reinterpret_cast<const uint8_t*>(samples.data());
  const int got = swr_convert(swr_, &outPlane, room, &inPlane, frames);
  if (got < 0) return fail("resample", got);
  samplesTaken_ += frames;
  void* planes[] = {converted.data()};
  if (got > 0 && av_audio_fifo_write(fifo_, planes, got) < got) return fail("buffer", AVERROR(ENOMEM));
  if (!encodeFifo(false)) return false;
  avio_flush(out_->pb);
  return true;
}

// Encodes whole frames and leaves the remainder for the next write. With a frame size of 1024,
// 2500 samples give two frames and leave 452; flushAll sends those 452 as a short frame too. The
// encoder takes a short frame only as its last, so flushAll belongs to the end of the stream.
bool AacMp4Writer::encodeFifo(bool flushAll) {
  const int frameSize = enc_->frame_size;
  while (av_audio_fifo_size(fifo_) >= frameSize || (flushAll && av_audio_fifo_size(fifo_) > 0)) {
    const int count = std::min(frameSize, av_audio_fifo_size(fifo_));
    AVFrame* frame = av_frame_alloc();
    if (!frame) return fail("out of memory", AVERROR(ENOMEM));
    frame->nb_samples = count;
    frame->format = enc_->sample_fmt;
    frame->sample_rate = kSampleRate;
    av_channel_layout_copy(&frame->ch_layout, &enc_->ch_layout);
    int rc = av_frame_get_buffer(frame, 0);
    if (rc >= 0) rc = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->data), count);
    if (rc < 0) {
      av_frame_free(&frame);
      return fail("buffer", rc);
    }
    // The encoder's time base is one sample, so timestamps are plain sample counts: 0, 1024, 2048.
    frame->pts = samplesSent_;
    samplesSent_ += count;
    const bool ok = sendFrame(frame);
    av_frame_free(&frame);
    if (!ok) return false;
  }
  return true;
}

// A null frame tells the encoder that the stream has ended, after which it takes no more frames.
// Packets are collected after each send so its output never backs up and blocks the next one.
bool AacMp4Writer::sendFrame(AVFrame* frame) {
  const int rc = avcodec_send_frame(enc_, frame);
  if (rc < 0) return fail("encode", rc);
  return drainPackets();
}

bool AacMp4Writer::drainPackets() {
  AVStream* stream = out_->streams[0];
  for (;;) {
    int rc = avcodec_receive_packet(enc_, packet_);
    // EAGAIN means the encoder wants more input, EOF that it has been flushed; both end the loop
    // normally.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return fail("encode", rc);
    // Writing the header may have changed the stream's time base, so timestamps are converted from
    // the encoder's.
    av_packet_rescale_ts(packet_, enc_->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    rc = av_write_frame(out_, packet_);
    av_packet_unref(packet_);
    if (rc < 0) return fail("write", rc);
  }
}

bool AacMp4Writer::flushFragment() {
  if (!out_) return fail("not open", 0);
  // A null packet makes the mp4 muxer close the current fragment.
  const int rc = av_write_frame(out_, nullptr);
  if (rc < 0) return fail("write", rc);
  avio_flush(out_->pb);
  return true;
}

bool AacMp4Writer::encodeHeld() {
  // The resampler keeps a few samples of filter delay; take them out first.
  const int room = swr_get_out_samples(swr_, 0);
  if (room > 0) {
    std::vector<float> tail(static_cast<size_t>(room));
    auto* outPlane = reinterpret_cast<uint8_t*>(tail.data());
    // Null input makes the resampler give up its delayed samples. They must join the FIFO before
    // its short last frame is cut.
    const int got = swr_convert(swr_, &outPlane, room, nullptr, 0);
    void* planes[] = {tail.data()};
    if (got > 0) av_audio_fifo_write(fifo_, planes, got);
  }
  return encodeFifo(true) && sendFrame(nullptr);
}

bool AacMp4Writer::drain() {
  if (!out_) return fail("not open", 0);
  if (drained_) return true;
  // Set before encoding, so that neither a second drain() nor finish() sends the end of the stream
  // twice.
  drained_ = true;
  return encodeHeld() && flushFragment();
}

bool AacMp4Writer::finish() {
  if (!out_) return fail("not open", 0);
  bool ok = drained_ || encodeHeld();
  if (ok) {
    const int rc = av_write_trailer(out_);
    if (rc < 0) ok = fail("mp4 trailer", rc);
  }
  // Runs on failure as well, so the writer is closed whatever the result.
  close();
  return ok;
}

// Also cleans up after an open() that stopped halfway, since the FFmpeg free calls used here
// accept pointers that are still null. The file handle is closed separately because
// avformat_free_context does not do it.
void AacMp4Writer::close() {
  if (out_) {
    if (out_->pb) avio_closep(&out_->pb);
    avformat_free_context(out_);
    out_ = nullptr;
  }
  avcodec_free_context(&enc_);
  swr_free(&swr_);
  if (fifo_) av_audio_fifo_free(fifo_);
  fifo_ = nullptr;
  av_packet_free(&packet_);
}

/*
 * Wraps one COM port around a SerialBackend: Open takes the device handle, Configure builds
 * LineSettings from the public fields and applies them, and only a successful Apply sets IsOpen.
 * Every transfer and queue query checks IsOpen first, so a port that opened but was never
 * configured moves no bytes. Reads go through the ahead_ buffer: Fetch fills it in one backend
 * read, and ReadByte, ReadBuffer and InQueueCount serve it before asking the driver. Close empties
 * it.
 */
#include "serial.h"

#include <algorithm>

#include "posix_serial.h"

TSerial::TSerial() : TSerial(std::make_unique<PosixSerialBackend>()) {}

TSerial::TSerial(std::unique_ptr<SerialBackend> backend) : backend_(std::move(backend)) {}

TSerial::~TSerial() {
  Close();
  ReleaseHandle();
}

void TSerial::Open() {
  Failed = false;
  // An Open on a port that is already open is reported as a failure and leaves the port as it is.
  if (IsOpen) {
    Failed = true;
    return;
  }
  // A handle left by a failed Configure is given back before the next try.
  ReleaseHandle();
  if (!backend_->Open(Port)) {
    Failed = true;
    return;
  }
  backend_->SetQueueSizes(InQueueSize, OutQueueSize);
  // The flow limits in Configure derive from this: with InQueueSize 2048, xonLimit is 512 and
  // xoffLimit is 1536.
  FlowLimitBase = InQueueSize;
}

void TSerial::Configure() {
  LineSettings s;
  s.baudRate = BaudRate;
  s.dataBits = DataBits;
  s.parity = Parity;
  s.stopBits = StopBits;
  s.handshake = Handshake;
  s.xonLimit = static_cast<uint16_t>(FlowLimitBase / 4);
  s.xoffLimit = static_cast<uint16_t>(FlowLimitBase - FlowLimitBase / 4);
  s.parityCheck = Parity != 0;
  s.replaceErrorBytes = !KeepErrorBytes;
  // Without DTR/DSR or RTS/CTS handshake both lines start off.
  s.dtr = false;
  s.rts = false;
  Settings = s;
  // When Apply fails the handle from Open stays held while IsOpen stays false; ReleaseHandle gives
  // it back.
  if (backend_->IsHandleOpen() && backend_->Apply(Settings)) {
    IsOpen = true;
    Failed = false;
  } else {
    Failed = true;
  }
}

void TSerial::Close() {
  // Only a configured port is closed here, so a handle from a failed Configure still needs
  // ReleaseHandle.
  if (IsOpen) backend_->Close();
  IsOpen = false;
  // Dropping the read-ahead keeps bytes from this session from being served after the next Open.
  ahead_.clear();
  aheadPos_ = 0;
}

bool TSerial::HandleOpen() const { return backend_->IsHandleOpen(); }

void TSerial::ReleaseHandle() {
  if (!IsOpen && backend_->IsHandleOpen()) backend_->Close();
}

void TSerial::WriteText(const Text& text) {
  WriteBuffer(text.constData(), static_cast<int32_t>(text.size()));
}

void TSerial::WriteByte(uint8_t byte) {
  const char c = static_cast<char>(byte);
  WriteBuffer(&c, 1);
}

void TSerial::WriteBuffer(const char* buffer, int32_t count) {
  if (!IsOpen || count <= 0) return;
  backend_->Write(buffer, count);
}

int32_t TSerial::Fetch() {
  if (!IsOpen) return 0;
  if (aheadPos_ < ahead_.size()) return static_cast<int32_t>(ahead_.size() - aheadPos_);
  ahead_.resize(4096);
  aheadPos_ = 0;
  // A -1 from a closed or gone device counts as zero bytes fetched.
  const int32_t n = std::max<int32_t>(0, backend_->Read(ahead_.data(), static_cast<int32_t>(ahead_.size())));
  ahead_.resize(n);
  return n;
}

uint8_t TSerial::ReadByte() {
  if (!IsOpen) return 0;
  if (aheadPos_ < ahead_.size()) return static_cast<uint8_t>(ahead_[aheadPos_++]);
  char c = 0;
  // A missing byte and a received zero byte both give 0.
  return backend_->Read(&c, 1) == 1 ? static_cast<uint8_t>(c) : 0;
}

int32_t TSerial::ReadBuffer(char* buffer, int32_t count) {
  if (!IsOpen || count <= 0) return 0;
  // With 3 bytes left in ahead_ and count 10, the 3 are copied and up to 7 more are read from the
  // backend.
  const int32_t buffered = static_cast<int32_t>(std::min<qsizetype>(count, ahead_.size() - aheadPos_));
  std::copy_n(ahead_.constData() + aheadPos_, buffered, buffer);
  aheadPos_ += buffered;
  if (buffered == count) return count;
  return buffered + std::max<int32_t>(0, backend_->Read(buffer + buffered, count - buffered));
}

bool TSerial::DataAvailable() { return InQueueCount() > 0; }

int32_t TSerial::InQueueCount() {
  if (!IsOpen) return 0;
  if (aheadPos_ < ahead_.size()) return static_cast<int32_t>(ahead_.size() - aheadPos_);
  return backend_->InQueue();
}

int32_t TSerial::OutQueueCount() { return IsOpen ? backend_->OutQueue() : 0; }

bool TSerial::Gone() { return IsOpen && backend_->Gone(); }

void TSerial::SetDtr(bool on) {
  if (!IsOpen) return;
  // The whole Settings record is applied again, so the other line settings stay as Configure left
  // them.
  Settings.dtr = on;
  backend_->Apply(Settings);
}

void TSerial::SetRts(bool on) {
  if (!IsOpen) return;
  Settings.rts = on;
  backend_->Apply(Settings);
}

bool TSerial::CanOpen() {
  return backend_->CanOpen(Port);
}

bool TSerial::HasDefaultConfig() { return backend_->HasDefaultConfig(Port); }

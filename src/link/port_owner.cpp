/*
 * Keeps the lease counts behind PortOwner: TryAcquire counts a lease per use, and for any use but
 * Window the first claim records the wait depth and passes it to SetExchangeDepth. A lease's
 * Release (or destructor) calls GiveBack, which undoes that count and resets the depth to -1 when
 * the last claim goes. A move hands the grant over and leaves the source ungranted, so each grant
 * is given back once.
 */
#include "port_owner.h"

#include <utility>

#include "util/waits.h"

PortLease::PortLease(PortLease&& other) noexcept
    : owner_(std::move(other.owner_)), use_(other.use_), granted_(std::exchange(other.granted_, false)) {
  other.owner_.clear();
}

PortLease& PortLease::operator=(PortLease&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = std::move(other.owner_);
    other.owner_.clear();
    use_ = other.use_;
    granted_ = std::exchange(other.granted_, false);
  }
  return *this;
}

void PortLease::Release() {
  if (!granted_) return;
  granted_ = false;
  // QPointer is null once the owner is destroyed, so a late release touches nothing.
  if (PortOwner* owner = owner_.data()) owner->GiveBack(use_);
  owner_.clear();
}

PortOwner::PortOwner(QObject* parent) : QObject(parent) { setObjectName("PortOwner"); }

PortOwner::~PortOwner() {
  if (claims_ > 0) SetExchangeDepth(-1);
}

void PortOwner::SetHolder(PortHolder holder) {
  if (holder_ == holder) return;
  holder_ = holder;
  emit holderChanged(holder);
}

PortLease PortOwner::TryAcquire(PortUse use) {
  if (use == PortUse::Window) {
    ++count_[Index(use)];
    emit leasesChanged();
    return PortLease(this, use);
  }
  // Example: first claim made at depth 0; a click handled inside its wait asks at depth 1 and is
  // refused.
  const bool deeper = claims_ > 0 && WaitDepth() > claimDepth_;
  const bool refused = deeper || (use == PortUse::Transfer && TransferRunning());
  if (use == PortUse::Transfer) transferRefused_ = refused;
  if (refused) return {};
  if (claims_++ == 0) {
    claimDepth_ = WaitDepth();
    SetExchangeDepth(claimDepth_);
    // The terminal loop stops reading and writing until the exchange is over.
    if (holder_ == PortHolder::Terminal) SetHolder(PortHolder::Nobody);
  }
  ++count_[Index(use)];
  emit leasesChanged();
  return PortLease(this, use);
}

void PortOwner::GiveBack(PortUse use) {
  if (count_[Index(use)] > 0) --count_[Index(use)];
  // Window leases never count as claims, so only the other uses end the exchange depth.
  if (use != PortUse::Window && claims_ > 0 && --claims_ == 0) SetExchangeDepth(-1);
  emit leasesChanged();
}

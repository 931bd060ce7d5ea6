#include "LowLatency.h"

namespace links {

LowLatency::LowLatency(ComPort& port) : port_(&port), was_(port.SetLowLatency(true)) {}
LowLatency::LowLatency(FtdiLink& link) : link_(&link), was_(link.SetLowLatency(true)) {}

LowLatency::~LowLatency() {
    // Put back only what we changed: a converter that was low-latency already stays so.
    if (!was_ || *was_) return;
    if (port_) port_->SetLowLatency(false);
    if (link_) link_->SetLowLatency(false);
}

}  // namespace links

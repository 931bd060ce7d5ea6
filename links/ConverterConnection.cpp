/*
 * Opens a USB-serial converter for a converter interface by trying that interface's converter
 * descriptions in turn through an owned FtdiLink, which borrows the driver from the places given
 * at construction. After a successful open it reads the serial number, sets the read time-out and,
 * where the interface lets the user choose a speed, the baud rate and 8-bit, one-stop-bit,
 * no-parity framing. changeSpeed goes straight to the driver with the link's handle, while
 * timeouts, low latency, liveness and closing go through the link.
 */
#include "links/ConverterConnection.h"

#include "links/FtdiLink.h"
#include "links/HeldLowLatency.h"

namespace links {

namespace {

class ConverterConnection : public Connection {
public:
    ConverterConnection(const LinkKind& kind, const LinkChoice& choice, const LinkPlaces& places)
        : Connection(kind, choice), driver_(places.converters), note_(places.converterNote), link_(driver_) {}

    bool open(const LinkChoice& choice, OpenError* error, OpenSteps* steps) override {
        choose(choice);
        // Both are cleared so that a failed reopen does not report the previous converter, and an
        // empty description_ is the test below for nothing having opened.
        description_.clear();
        serial_.clear();
        // The interface's converters in order: an adapter of our own make first, then any.
        SysError why;
        // Empty slots are skipped; the USB row of the interface table leaves its second
        // description empty.
        for (std::string_view d : iface().converters) {
            if (d.empty()) continue;
            if (link_.Open(std::string(d).c_str())) {
                description_ = d;
                break;
            }
            // A converter that is there but could not be had says more than a later miss.
            if (!why.failed() || why.failure == SysFailure::NotFound) why = link_.lastError();
        }
        // Example: if the first description is busy and the second is not found, the busy error is
        // kept and reported at the Converter stage, together with the driver note.
        if (description_.empty()) {
            if (error) {
                *error = OpenError::At(OpenError::Stage::Converter, why);
                error->driver = note_;
            }
            return false;
        }
        if (steps) steps->opened();
        // A converter can open and vanish at once, so this failure is reported as ConverterGone,
        // with the description that did open.
        if (!link_.DeviceInfo(&serial_)) {
            if (error) *error = OpenError::At(OpenError::Stage::ConverterGone, link_.lastError(), description_);
            return false;
        }
        if (steps) steps->identified(serial_);
        link_.SetTimeouts(static_cast<uint32_t>(kConverterReadTimeout.count()), 0);
        if (iface().speedChosen) {
            // A baud of 0 or less leaves the driver's speed as it is, but the framing is still
            // set.
            if (choice.baud > 0) link_.SetBaudRate(static_cast<uint32_t>(choice.baud));
            link_.SetDataCharacteristics(FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
        }
        return true;
    }

    proto::Link& link() override { return link_; }

    bool changeSpeed(int baud, OpenError* error) override {
        LinkChoice c = choice();
        c.baud = baud;
        // The new baud is stored before the driver is asked, so describe reports it even when the
        // driver refuses.
        choose(c);
        if (driver_.SetBaudRate(link_.FtdiHandle(), static_cast<uint32_t>(baud)) == FT_OK) return true;
        if (error) *error = OpenError::At(OpenError::Stage::Speed, driver_.lastError(), description_, baud);
        return false;
    }

    void setReadTimeout(std::chrono::milliseconds total) override { link_.SetTimeouts(static_cast<uint32_t>(total.count()), 0); }
    std::unique_ptr<Held> holdLowLatency() override { return std::make_unique<HeldLowLatency>(link_); }

    bool alive() override { return link_.DeviceInfo(); }
    bool close() override { return link_.Close(); }
    bool isOpen() const override { return link_.IsOpen(); }

    LinkDescription describe() const override {
        return {LinkDescription::What::Converter, description_, serial_, choice().baud, iface().speedChosen};
    }

private:
    FtdiDriver& driver_;
    DriverNote note_;
    FtdiLink link_;
    std::string description_;
    std::string serial_;
};

}  // namespace

// Also false when no interface is chosen at all.
bool TakesConverter(const LinkChoice& choice) { return choice.iface && choice.iface->device == Device::Converter; }

std::unique_ptr<Connection> MakeConverterConnection(const LinkKind& kind, const LinkChoice& choice, const LinkPlaces& places) {
    return std::make_unique<ConverterConnection>(kind, choice, places);
}

}  // namespace links

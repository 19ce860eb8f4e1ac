// A virtual PC whose first capture card has its registers mapped for the chip driver
// (g_registerWindow), as the program has them once it has found the card. The window
// is unmapped for the driver again when this goes out of scope.
#pragma once

#include "hw/register_window.h"
#include "machine/machine.h"

class MappedCard {
public:
    // Installs `config` (the default machine when none is given) and maps its first card.
    MappedCard();
    explicit MappedCard(const machine::MachineConfig& config);
    ~MappedCard();
    MappedCard(const MappedCard&) = delete;
    MappedCard& operator=(const MappedCard&) = delete;

    machine::Machine& Pc() const;
    machine::CaptureCard& Card() const { return *m_card; }
    RegisterWindow* Window() const { return m_window; }

private:
    machine::CaptureCard* m_card = nullptr;
    RegisterWindow* m_window = nullptr;
};

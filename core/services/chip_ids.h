// PCI identities of the GPUs this stack knows. They decide which devices the
// service layer enumerates, which chip id the hardware manager derives and
// which per-application file is read, so every user takes them from here.
//
// The device ids of vendor V1 are ordered: D1 < D2 < D3 < D4 < D5. The
// enumeration accepts D3, D4 and D5 of V1 and D6 of V2; the chip-id map also
// knows D1 and D2.
#pragma once

#include <cstdint>

constexpr uint16_t VANTA_PCI_VENDOR_V1 = 0x1F3A;
constexpr uint16_t VANTA_PCI_VENDOR_V2 = 0x1F3B;

constexpr uint16_t VANTA_PCI_DEVICE_D1 = 0x7000;
constexpr uint16_t VANTA_PCI_DEVICE_D2 = 0x7010;
constexpr uint16_t VANTA_PCI_DEVICE_D3 = 0x7020;
constexpr uint16_t VANTA_PCI_DEVICE_D4 = 0x7030;
constexpr uint16_t VANTA_PCI_DEVICE_D5 = 0x7040;
// The one device of vendor V2. Its id is also the board id 18 for which the GL
// driver reports the "TOVI M40" renderer.
constexpr uint16_t VANTA_PCI_DEVICE_D6 = 0x0012;
// Two more boards of vendor V1 that no enumeration accepts; the OpenCL
// runtime still knows their chip variants (2 and 3).
constexpr uint16_t VANTA_PCI_DEVICE_D7 = 0x7100;
constexpr uint16_t VANTA_PCI_DEVICE_D8 = 0x7110;

static_assert(VANTA_PCI_DEVICE_D1 < VANTA_PCI_DEVICE_D2 && VANTA_PCI_DEVICE_D2 < VANTA_PCI_DEVICE_D3 &&
                  VANTA_PCI_DEVICE_D3 < VANTA_PCI_DEVICE_D4 && VANTA_PCI_DEVICE_D4 < VANTA_PCI_DEVICE_D5,
              "the chip-id map relies on the order of the V1 device ids");

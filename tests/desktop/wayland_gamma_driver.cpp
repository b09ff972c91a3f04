// Holds Kelvaro's Wayland gamma method in a process of its own, so that the
// tests can end that process in every way and see what the compositor does.
//
//   kelvaro_wayland_gamma_driver SOCKET RMIN RMAX RGAMMA GMIN GMAX GGAMMA BMIN BMAX BGAMMA
//
// Applies the formula to the main output and prints "applied <result>" (0 is
// success), or "unavailable" when the method cannot work there. Then reads
// commands a line at a time: "restore" puts the output's own ramps back
// ("restored"); "apply" applies the formula again ("applied <result>"). At the
// end of its input it exits the ordinary way.

#include "platform/desktop/wayland_gamma.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 11) {
        std::cerr << "usage: " << argv[0] << " SOCKET and nine formula values\n";
        return 2;
    }
    float f[9];
    for (int i = 0; i < 9; ++i)
        f[i] = std::strtof(argv[i + 2], nullptr);
    kelvaro::desktop::WaylandGammaDisplay display(argv[1]);
    if (!display.available()) {
        std::cout << "unavailable" << std::endl;
        return 1;
    }
    auto apply = [&] {
        const int result = display.setDisplayTransferByFormula(
            display.mainDisplayID(), f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
        std::cout << "applied " << result << std::endl;
    };
    apply();
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "restore") {
            display.restoreColorSyncSettings();
            std::cout << "restored" << std::endl;
        } else if (line == "apply") {
            apply();
        }
    }
    return 0;
}

// A stand-in Wayland compositor for the gamma-control tests: one wl_output and
// the gamma-control manager, nothing else. It records what its clients do to
// the output's ramps, one line each, in the record file:
//
//   control              a gamma control was made for the output
//   ramps N r... g... b...  a set_gamma with N entries per channel
//   failed               a control was refused (size 0, or the output already held)
//   restored             a live control went away: the original ramps are back
//
//   kelvaro_gamma_compositor SOCKET RECORD [SIZE]
//
// SOCKET is made under $XDG_RUNTIME_DIR. SIZE (256 by default) is the ramp size
// it announces; 0 answers as an output without gamma does: size 0, then failed.

#include "wlr_gamma_control_unstable_v1_server.h"

#include <wayland-server.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::FILE* record = nullptr;
std::uint32_t gammaSize = 256;
wl_resource* holder = nullptr; // the output's one live control

void line(const std::string& text) {
    std::fprintf(record, "%s\n", text.c_str());
    std::fflush(record);
}

void controlGone(wl_resource* resource) {
    if (resource != holder)
        return;
    holder = nullptr;
    line("restored");
}

void setGamma(wl_client*, wl_resource* resource, std::int32_t fd) {
    // Read from the file's current offset, as compositors that do not map it do.
    std::vector<std::uint16_t> table(gammaSize * 3);
    const ssize_t want = static_cast<ssize_t>(table.size() * sizeof(std::uint16_t));
    const ssize_t got = read(fd, table.data(), static_cast<std::size_t>(want));
    close(fd);
    if (got != want) {
        wl_resource_post_error(resource, ZWLR_GAMMA_CONTROL_V1_ERROR_INVALID_GAMMA,
                               "the ramps hold %zd bytes, not %zd", got, want);
        return;
    }
    std::string text = "ramps " + std::to_string(gammaSize);
    for (const std::uint16_t value : table)
        text += ' ' + std::to_string(value);
    line(text);
}

void destroyResource(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

const struct zwlr_gamma_control_v1_interface controlImplementation = {setGamma, destroyResource};

void getGammaControl(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*) {
    wl_resource* control = wl_resource_create(client, &zwlr_gamma_control_v1_interface,
                                              wl_resource_get_version(manager), id);
    wl_resource_set_implementation(control, &controlImplementation, nullptr, controlGone);
    zwlr_gamma_control_v1_send_gamma_size(control, gammaSize);
    if (gammaSize == 0 || holder) {
        zwlr_gamma_control_v1_send_failed(control);
        line("failed");
        return;
    }
    holder = control;
    line("control");
}

const struct zwlr_gamma_control_manager_v1_interface managerImplementation = {getGammaControl,
                                                                              destroyResource};

void bindManager(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* manager =
        wl_resource_create(client, &zwlr_gamma_control_manager_v1_interface, version, id);
    wl_resource_set_implementation(manager, &managerImplementation, nullptr, nullptr);
}

void bindOutput(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* output = wl_resource_create(client, &wl_output_interface, version, id);
    wl_resource_set_implementation(output, nullptr, nullptr, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOCKET RECORD [SIZE]\n", argv[0]);
        return 2;
    }
    if (argc > 3)
        gammaSize = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    record = std::fopen(argv[2], "a");
    if (!record) {
        std::perror(argv[2]);
        return 1;
    }
    wl_display* display = wl_display_create();
    if (wl_display_add_socket(display, argv[1]) != 0) {
        std::fprintf(stderr, "%s: cannot listen on %s\n", argv[0], argv[1]);
        return 1;
    }
    wl_global_create(display, &wl_output_interface, 1, nullptr, bindOutput);
    wl_global_create(display, &zwlr_gamma_control_manager_v1_interface, 1, nullptr, bindManager);
    wl_display_run(display);
    wl_display_destroy(display);
    return 0;
}

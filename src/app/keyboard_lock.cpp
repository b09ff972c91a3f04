// The keyboard lock: "Block Keyboard", the event tap and keyboard pairing.

#include "app/app_delegate.h"

namespace kelvaro {

void AppDelegate::lockCheckboxChanged() {}
void AppDelegate::startPairing() {}
bool AppDelegate::createEventTap() { return false; }
void AppDelegate::setupHIDManager() {}
void AppDelegate::completePairing(std::int64_t) {}

} // namespace kelvaro

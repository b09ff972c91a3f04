#include "app/app_delegate.h"

namespace kelvaro {
void AppDelegate::launchChromaKey() {}
} // namespace kelvaro

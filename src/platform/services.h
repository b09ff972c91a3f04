#pragma once

// The platform services the logic calls, one header each. Every call is made
// on the main thread unless its comment says otherwise.

#include "platform/application.h"
#include "platform/display.h"
#include "platform/hid.h"
#include "platform/key_tap.h"
#include "platform/login_items.h"
#include "platform/pointer.h"
#include "platform/process_runner.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/standard_output.h"
#include "platform/workspace.h"

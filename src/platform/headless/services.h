#pragma once

// Headless stand-ins for the platform services, one header each: every effect
// is recorded and every answer can be set by a test.

#include "platform/headless/application.h"
#include "platform/headless/display.h"
#include "platform/headless/hid.h"
#include "platform/headless/key_tap.h"
#include "platform/headless/login_items.h"
#include "platform/headless/pointer.h"
#include "platform/headless/process_runner.h"
#include "platform/headless/run_loop.h"
#include "platform/headless/screens.h"
#include "platform/headless/standard_output.h"
#include "platform/headless/workspace.h"

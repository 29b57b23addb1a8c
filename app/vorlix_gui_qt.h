// The application shell: start-up names, look constants, the hand-off signals, the
// single-instance guard, the settings store, start at login, resources and uptime text.
#pragma once

#include "app/activity_signals.h"
#include "app/config.h"
#include "app/main_script.h"
#include "app/palette.h"
#include "app/resources.h"
#include "app/single_instance.h"
#include "app/startup.h"

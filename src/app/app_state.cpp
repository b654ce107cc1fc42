/*
 * Defines the one state object the other sources share through its extern declaration.
 */
#include "app/app_state.h"

AppState g_app;

/*
 * sys.h: the framework base library in one include.
 */
#ifndef VELTROM_BASE_SYS_H
#define VELTROM_BASE_SYS_H

#include "base/types.h"
#include "base/log.h"
#include "base/cfg.h"
#include "base/mem.h"
#include "base/list.h"
#include "base/thread.h"
#include "base/time.h"
#include "base/main.h"
#include "base/dl.h"

#endif

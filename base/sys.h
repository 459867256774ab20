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
#include "base/file.h"
#include "base/path.h"
#include "base/str.h"
#include "base/xml.h"
#include "base/lang.h"
#include "base/info.h"
#include "base/netzwerk.h"
#include "base/dl.h"
#include "base/watch.h"

#endif

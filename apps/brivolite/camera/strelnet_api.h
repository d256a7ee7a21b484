// The network-camera library libbrinet as BrivoLite sees it: its own header (extlibs/brinet/include).
#pragma once

#include <brinet/strelnet.h>

#pragma once
// The holder of the AI self-test runners (hardware check, self-adjustment,
// mode checks, three-wire offset measurement); created at start after the
// check registries, released at stop.

#include "uni_singleton.h"

class SelfTestAISingleton : public uni::Singleton<SelfTestAISingleton> {
public:
    SelfTestAISingleton() = default;
};

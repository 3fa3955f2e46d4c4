// The precompiled header the tests share: the tree's one and GoogleTest, which every
// test file includes.
#pragma once

#include <gtest/gtest.h>

#include "qv_pch.hpp"

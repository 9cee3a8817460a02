// One connection to the ShareProps server for a whole test suite (the server keeps properties
// only while some client holds an object), and the check that each test has it.
#pragma once

#include <gtest/gtest.h>

#include "demo/share_props_client.h"
#include "error_text/error_text.h"
#include "lookup/share_props_names.h"

namespace tarvolin::demo {

class StoreSuite : public testing::Test {
 public:
  static void SetUpTestSuite() {
    store_ = new SharePropsClient;
    connected_ = store_->Connect();
  }

  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }

 protected:
  void SetUp() override {
    ASSERT_EQ(connected_, S_OK) << "can't create " << Narrow(kSharePropsProgId) << ": "
                                << ErrorText(connected_);
  }

  static SharePropsClient& Store() { return *store_; }

 private:
  static inline SharePropsClient* store_ = nullptr;
  static inline HRESULT connected_ = E_FAIL;
};

}  // namespace tarvolin::demo

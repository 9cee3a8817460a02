// Objects of the host's own apartment that answer IClientSecurity as a standard proxy does:
// one that implements the interface itself, and a handler or wrapper that passes the
// interfaces it doesn't know on to an inner proxy, the platform's own. Their code runs on the
// host's thread all the same, so every call into them stays inside the fault frame: a fault
// gives the default, and the host goes on asking.
#include <memory>
#include <string>

#include "tests/lookup/lookup_fixture.h"

namespace lookup_test {
namespace {

using scripted::ClearedVariant;
using scripted::Script;
using scripted::Value;

const VARIANT kFive = scripted::IntegerVariant(5);
const OLECHAR* const kRegion = WIDE("Region");
const OLECHAR* const kZone = WIDE("Zone");

enum class Shape { kImplementsClientSecurity, kPassesQueriesToAnInnerProxy };

struct ShapeCase {
  const char* label;
  Shape shape;
  void (*fault)(Script& script);
};

void FaultInInvoke(Script& s) { s.Throw(kRegion); }
// A complete answer, then a fault in the component's last Release.
void FaultInLastRelease(Script& s) {
  s.Answer(kRegion, Value::Text(WIDE("eu-west")));
  s.FaultOnRelease();
}

const ShapeCase kShapeCases[] = {
    {"ImplementsClientSecurityFaultsInInvoke", Shape::kImplementsClientSecurity, FaultInInvoke},
    {"ImplementsClientSecurityFaultsInItsLastRelease", Shape::kImplementsClientSecurity,
     FaultInLastRelease},
    {"WrapsAnInnerProxyFaultsInInvoke", Shape::kPassesQueriesToAnInnerProxy, FaultInInvoke},
    {"WrapsAnInnerProxyFaultsInItsLastRelease", Shape::kPassesQueriesToAnInnerProxy,
     FaultInLastRelease},
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.label; }

HRESULT AskForClientSecurity(IUnknown* object) {
  void* security = nullptr;
  const HRESULT answered = object->QueryInterface(IID_IClientSecurity, &security);
  if (answered == S_OK && security != nullptr) {
    static_cast<IUnknown*>(security)->Release();
  }
  return answered;
}

class ProxyShapeTest : public LookupTest, public testing::WithParamInterface<ShapeCase> {};

TEST_P(ProxyShapeTest, AFaultInAnObjectThatAnswersAsAProxyIsContained) {
  const ShapeCase& c = GetParam();
  const OtherApartmentProxy inner;  // outlives every component of the script
  if (c.shape == Shape::kImplementsClientSecurity) {
    script_->AnswerClientSecurity();
  } else {
    ASSERT_NE(inner.Get(), nullptr);
    ASSERT_EQ(AskForClientSecurity(inner.Get()), S_OK) << "the inner proxy is a proxy";
    script_->PassUnknownInterfacesTo(inner.Get());
  }
  {
    IDispatch* sample = script_->NewDispatch();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(AskForClientSecurity(sample), S_OK) << "the object answers as a proxy would";
    sample->Release();
  }
  c.fault(*script_);

  {
    ClearedVariant answer(Ask("Region", kFive));
    EXPECT_EQ(DescribeVariant(answer.value), "VT_I4 5");
  }

  // The host lives on, and its next lookup, of a component that doesn't fault, is answered.
  script_->FaultOnRelease(false).Answer(kZone, Value::Text(WIDE("b")));
  {
    ClearedVariant answer(Ask("Zone", kFive));
    EXPECT_EQ(DescribeVariant(answer.value), "VT_BSTR \"b\"");
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ProxyShapeTest, testing::ValuesIn(kShapeCases),
                         RowName<ShapeCase>);

}  // namespace
}  // namespace lookup_test

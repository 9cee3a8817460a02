// The member table of the ShareProps automation object and the calls behind it, apart from
// the COM plumbing of SharePropsObject.
#pragma once

#include "property_store.h"

namespace share_props {

// The DISPID of a member name, compared without regard to case as automation
// clients expect; DISPID_UNKNOWN when there is no such member.
DISPID FindMemberId(const wchar_t* name);

// Checks the call's shape (member, flags, argument counts, no named arguments) and then
// the arguments, before anything in the store changes: a refused call leaves the store as
// it was. result may be null when the caller wants no answer.
HRESULT InvokeMember(PropertyStore& store, DISPID member, WORD flags, const DISPPARAMS& params,
                     VARIANT* result, UINT* argumentError);

}  // namespace share_props

# `cmake --build --preset win32 --target sign`: builds dist, then signs its programs into
# dist/signed with the certificate the environment names (TARVOLIN_SIGN_PFX, or
# TARVOLIN_SIGN_CERT and TARVOLIN_SIGN_KEY; the password in TARVOLIN_SIGN_PASSWORD or the
# file TARVOLIN_SIGN_PASSWORD_FILE), through scripts/sign-dist.sh. Not part of `all`: only
# the user has the certificate.
add_custom_target(sign
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/sign-dist.sh ${TARVOLIN_DIST_DIR}
  COMMENT "Signing the programs of ${TARVOLIN_DIST_DIR} into ${TARVOLIN_DIST_DIR}/signed"
  VERBATIM USES_TERMINAL)
add_dependencies(sign dist)

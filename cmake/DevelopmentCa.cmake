# The certificate authorities the client trusts besides the system's, and the development CA.
#
# The operator's two roots are deployment inputs (PEM paths). By default both are a development CA
# generated here, at configure time, into the build tree, together with a certificate for
# "localhost" and 127.0.0.1 signed by it, which the test and development servers present. The
# CA's private key stays in the build tree.
#
# Sets:
#   KORVAIN_DEV_CA_CERT, KORVAIN_DEV_SERVER_CERT, KORVAIN_DEV_SERVER_KEY   the generated files
#   KORVAIN_CERTIFICATES_QRC   resource file embedding the trusted roots under ":/certificate/"

find_program(OPENSSL_EXECUTABLE openssl REQUIRED)

set(KORVAIN_DEV_CA_DIR ${CMAKE_BINARY_DIR}/development-ca)
set(KORVAIN_DEV_CA_CERT ${KORVAIN_DEV_CA_DIR}/ca.pem)
set(KORVAIN_DEV_SERVER_CERT ${KORVAIN_DEV_CA_DIR}/server.pem)
set(KORVAIN_DEV_SERVER_KEY ${KORVAIN_DEV_CA_DIR}/server.key)
set(_ca_key ${KORVAIN_DEV_CA_DIR}/ca.key)
set(_config ${KORVAIN_DEV_CA_DIR}/openssl.cnf)

set(KORVAIN_OPERATOR_CA_1 ${KORVAIN_DEV_CA_CERT} CACHE FILEPATH
    "PEM file of the server operator's first root certificate (default: the development CA)")
set(KORVAIN_OPERATOR_CA_2 ${KORVAIN_DEV_CA_CERT} CACHE FILEPATH
    "PEM file of the server operator's second root certificate (default: the development CA)")

function(_korvain_openssl)
    execute_process(COMMAND ${OPENSSL_EXECUTABLE} ${ARGN}
        WORKING_DIRECTORY ${KORVAIN_DEV_CA_DIR}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "openssl ${ARGN} failed:\n${output}")
    endif()
endfunction()

# True when the certificate exists and stays valid for at least 30 more days.
function(_korvain_certificate_fresh file out)
    set(${out} FALSE PARENT_SCOPE)
    if(EXISTS ${file})
        execute_process(COMMAND ${OPENSSL_EXECUTABLE} x509 -checkend 2592000 -noout -in ${file}
            RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
        if(result EQUAL 0)
            set(${out} TRUE PARENT_SCOPE)
        endif()
    endif()
endfunction()

file(MAKE_DIRECTORY ${KORVAIN_DEV_CA_DIR})
file(WRITE ${_config} "[req]
distinguished_name = dn
prompt = no
[dn]
CN = Korvain Development CA
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
")

_korvain_certificate_fresh(${KORVAIN_DEV_CA_CERT} _ca_fresh)
if(NOT _ca_fresh OR NOT EXISTS ${_ca_key})
    message(STATUS "Generating the development CA in ${KORVAIN_DEV_CA_DIR}")
    file(REMOVE ${KORVAIN_DEV_SERVER_CERT})
    _korvain_openssl(req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
        -config ${_config} -extensions ca_ext -subj "/CN=Korvain Development CA"
        -keyout ${_ca_key} -out ${KORVAIN_DEV_CA_CERT})
    file(CHMOD ${_ca_key} PERMISSIONS OWNER_READ OWNER_WRITE)
endif()

_korvain_certificate_fresh(${KORVAIN_DEV_SERVER_CERT} _server_fresh)
if(_server_fresh)
    execute_process(COMMAND ${OPENSSL_EXECUTABLE} verify -CAfile ${KORVAIN_DEV_CA_CERT}
        ${KORVAIN_DEV_SERVER_CERT} RESULT_VARIABLE _verified OUTPUT_QUIET ERROR_QUIET)
    if(NOT _verified EQUAL 0)
        set(_server_fresh FALSE)
    endif()
endif()
if(NOT _server_fresh OR NOT EXISTS ${KORVAIN_DEV_SERVER_KEY})
    _korvain_openssl(req -new -newkey rsa:2048 -nodes -config ${_config} -subj "/CN=localhost"
        -keyout ${KORVAIN_DEV_SERVER_KEY} -out ${KORVAIN_DEV_CA_DIR}/server.csr)
    _korvain_openssl(x509 -req -sha256 -days 825 -in ${KORVAIN_DEV_CA_DIR}/server.csr
        -CA ${KORVAIN_DEV_CA_CERT} -CAkey ${_ca_key} -CAcreateserial
        -CAserial ${KORVAIN_DEV_CA_DIR}/ca.srl
        -extfile ${_config} -extensions server_ext -out ${KORVAIN_DEV_SERVER_CERT})
    file(CHMOD ${KORVAIN_DEV_SERVER_KEY} PERMISSIONS OWNER_READ OWNER_WRITE)
endif()

foreach(_operator_ca ${KORVAIN_OPERATOR_CA_1} ${KORVAIN_OPERATOR_CA_2})
    if(NOT EXISTS ${_operator_ca})
        message(FATAL_ERROR "Operator CA certificate not found: ${_operator_ca}")
    endif()
endforeach()

set(KORVAIN_ISRG_ROOT_X1 ${PROJECT_SOURCE_DIR}/certificates/isrgrootx1.pem)
set(KORVAIN_CERTIFICATES_QRC ${CMAKE_BINARY_DIR}/certificates/certificates.qrc)
configure_file(${PROJECT_SOURCE_DIR}/certificates/certificates.qrc.in ${KORVAIN_CERTIFICATES_QRC}
    @ONLY)

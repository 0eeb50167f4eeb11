# Adapts the example lighttpd configuration as an installer does, for the tests that run it.
# Sourced, not run.

# adapt_lighttpd_example EXAMPLE SITE SEARCH ADDRESS PORT LOGS UPLOADS: prints EXAMPLE with its
# marked settings set: the site and search folders, the site address, no user to switch to
# (lighttpd keeps the one it runs as), 127.0.0.1:PORT, the logs in the folder LOGS (error.log,
# breakage.log) and the upload folder UPLOADS.
adapt_lighttpd_example() {
    sed -e "s|^var.porvik_site = .*|var.porvik_site = \"$2\"|" \
        -e "s|^var.porvik_search = .*|var.porvik_search = \"$3\"|" \
        -e "s|^var.porvik_address = .*|var.porvik_address = \"$4\"|" \
        -e "s|^var.porvik_user = .*|var.porvik_user = \"\"|" \
        -e "s|^server.port = .*|server.port = $5|" \
        -e "s|^server.bind = .*|server.bind = \"127.0.0.1\"|" \
        -e "s|^server.errorlog = .*|server.errorlog = \"$6/error.log\"|" \
        -e "s|^server.breakagelog = .*|server.breakagelog = \"$6/breakage.log\"|" \
        -e "s|^server.upload-dirs = .*|server.upload-dirs = ( \"$7\" )|" \
        "$1"
}

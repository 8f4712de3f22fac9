// SPDX-License-Identifier: ISC
/*
 * The bundled libubox layer under names of its own, forced (-include) into
 * every translation unit of the differential target's bundled side, so that
 * the layer links into one binary with OpenWrt's libubox and neither ever
 * calls the other. Every name that the layer defines with external linkage
 * is here (fuzz/CMakeLists.txt checks the objects for any other), and its
 * types too, so that the two sides' types never meet.
 */
#define blob_buf_init vostrel_bundled_blob_buf_init
#define blob_buf_free vostrel_bundled_blob_buf_free
#define blob_buf_grow vostrel_bundled_blob_buf_grow
#define blob_nest_end vostrel_bundled_blob_nest_end
#define blob_memdup vostrel_bundled_blob_memdup
#define blobmsg_parse vostrel_bundled_blobmsg_parse
#define blobmsg_add_field vostrel_bundled_blobmsg_add_field
#define blobmsg_open_nested vostrel_bundled_blobmsg_open_nested
#define blobmsg_add_object vostrel_bundled_blobmsg_add_object
#define blobmsg_add_json_element vostrel_bundled_blobmsg_add_json_element
#define blobmsg_add_json_from_file vostrel_bundled_blobmsg_add_json_from_file
#define blobmsg_add_json_from_string vostrel_bundled_blobmsg_add_json_from_string

#define blob_attr vostrel_bundled_blob_attr
#define blob_buf vostrel_bundled_blob_buf
#define blobmsg_hdr vostrel_bundled_blobmsg_hdr
#define blobmsg_policy vostrel_bundled_blobmsg_policy
#define blobmsg_type vostrel_bundled_blobmsg_type

// SPDX-License-Identifier: ISC
/*
 * The bundled layer's functions as libvostrel.so.1 holds them.
 *
 * A build of vostrel on the bundled layer (VOSTREL_UBOX_EXPORT defined)
 * links these objects into libvostrel.so.1 alone; libvostrel-tools.so.0,
 * the command and the modules call them there. The library exports them
 * under its private version VOSTREL_PRIVATE_1 and under names of its own
 * (vostrel_ubox_...), so that they never stand in for the real libubox's
 * functions, nor the real ones for them, in a process that loads both.
 * Built without VOSTREL_UBOX_EXPORT (the stand-in libubox of the packaging
 * tests) they keep libubox's names and the default visibility.
 */
#ifndef VOSTREL_UBOX_EXPORT_H
#define VOSTREL_UBOX_EXPORT_H

#ifdef VOSTREL_UBOX_EXPORT
#define UBOX_API __attribute__((visibility("default")))
#define blob_buf_init vostrel_ubox_blob_buf_init
#define blob_buf_free vostrel_ubox_blob_buf_free
#define blob_buf_grow vostrel_ubox_blob_buf_grow
#define blob_nest_end vostrel_ubox_blob_nest_end
#define blob_memdup vostrel_ubox_blob_memdup
#define blobmsg_parse vostrel_ubox_blobmsg_parse
#define blobmsg_add_field vostrel_ubox_blobmsg_add_field
#define blobmsg_open_nested vostrel_ubox_blobmsg_open_nested
#define blobmsg_add_object vostrel_ubox_blobmsg_add_object
#define blobmsg_add_json_element vostrel_ubox_blobmsg_add_json_element
#define blobmsg_add_json_from_file vostrel_ubox_blobmsg_add_json_from_file
#define blobmsg_add_json_from_string vostrel_ubox_blobmsg_add_json_from_string
#else
#define UBOX_API
#endif

#endif

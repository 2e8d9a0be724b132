/*
 * Makes the buffer operations callable from scripts by adding one row per built-in to the function
 * table: the script name, the handler that runs it and its argument count. The handlers are
 * declared in the included headers; InitBufferFunctions only registers them and calls none. It
 * keeps no state of its own and tests no result, so a new built-in needs both a declared handler
 * and a row whose count matches the arguments that handler reads.
 */
#include "Files/Function/Function_Buffer.h"

#include "Files/Buffer/Buffer_Functions.h"
#include "Files/Buffer/Buffer_Vertex_Copy.h"
#include "Files/Code/Code_Function.h"
#include "Files/IO/IO_BufferAsync.h"

// The header promises the family's order, so existing rows should keep their places when one is
// added.
void InitBufferFunctions()
{
    Function_Add("buffer_create", F_BufferCreate, 3);
    Function_Add("buffer_delete", F_BufferDelete, 1);
    Function_Add("buffer_write", F_BufferWrite, 3);
    Function_Add("buffer_read", F_BufferRead, 2);
    Function_Add("buffer_poke", F_BufferPoke, 4);
    Function_Add("buffer_peek", F_BufferPeek, 3);
    Function_Add("buffer_seek", F_BufferSeek, 3);
    Function_Add("buffer_save", F_BufferSave, 2);
    // An _ext form is a row of its own with its own handler, not a longer call of the plain one:
    // buffer_save takes 2 arguments, buffer_save_ext takes 4.
    Function_Add("buffer_save_ext", F_BufferSaveExt, 4);
    Function_Add("buffer_load", F_BufferLoad, 1);
    Function_Add("buffer_load_ext", F_BufferLoadExt, 3);
    Function_Add("buffer_load_partial", F_BufferLoadPartial, 5);
    Function_Add("buffer_save_async", F_BufferSaveAsync, 4);
    Function_Add("buffer_load_async", F_BufferLoadAsync, 4);
    Function_Add("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1);
    Function_Add("buffer_async_group_end", F_BufferAsyncGroupEnd, 0);
    Function_Add("buffer_async_group_option", F_BufferAsyncGroupOption, 2);
    Function_Add("buffer_copy", F_BufferCopy, 5);
    Function_Add("buffer_exists", F_BufferExists, 1);
    Function_Add("buffer_get_type", F_BufferGetType, 1);
    Function_Add("buffer_get_alignment", F_BufferGetAlignment, 1);
    Function_Add("buffer_fill", F_BufferFill, 5);
    Function_Add("buffer_get_size", F_BufferGetSize, 1);
    Function_Add("buffer_tell", F_BufferTell, 1);
    Function_Add("buffer_resize", F_BufferResize, 2);
    Function_Add("buffer_md5", F_BufferMD5, 3);
    Function_Add("buffer_sha1", F_BufferSHA1, 3);
    Function_Add("buffer_crc32", F_BufferCRC32, 3);
    Function_Add("buffer_base64_encode", F_BufferBase64Encode, 3);
    Function_Add("buffer_base64_decode", F_BufferBase64Decode, 1);
    Function_Add("buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3);
    Function_Add("buffer_sizeof", F_BufferSizeof, 1);
    Function_Add("buffer_get_address", F_BufferGetAddress, 1);
    Function_Add("buffer_get_surface", F_BufferGetSurface, 3);
    Function_Add("buffer_set_surface", F_BufferSetSurface, 3);
    Function_Add("buffer_set_used_size", F_BufferSetUsedSize, 2);
    Function_Add("buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3);
    Function_Add("buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5);
    Function_Add("buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5);
    Function_Add("buffer_compress", F_BufferCompress, 3);
    Function_Add("buffer_decompress", F_BufferDecompress, 1);
}

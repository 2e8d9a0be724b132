#include "Files/Graphics_API/Shader_Record.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_ErrorText.h"

void Shader_ReportCompileError(const CShader* shader)
{
    if (shader == nullptr || !shader->hasError)
        return;
    // The context names the shader in the error's header until the error has been raised.
    struct ContextGuard {
        ~ContextGuard() { Error_SetShaderContext(nullptr, false); }
    } guard;
    Error_SetShaderContext(shader->name, shader->errorStage == 1);
    KKErrorText(shader->errorText.c_str());
}

#include "host/glview/pad_view.h"

#include <wx/dcclient.h>
#include <wx/image.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include "host/glview/pad_model.h"

namespace {

// Guards against a frame started from inside another one, across all views.
bool drawingFrame = false;

void setMaterial(float r, float g, float b, float a) {
    const GLfloat colour[4] = {r, g, b, a};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
}

void drawMesh(const Mesh& mesh) {
    glBegin(GL_TRIANGLES);
    int first = 0;
    for (int i = 0; i < mesh.faceListLength; ++i) {
        if (mesh.faces[i] >= 0) continue;
        // A face's normal is (b - a) x (c - a) of its first three vertices; GL normalises.
        if (i - first >= 3) {
            const float* a = mesh.vertices[mesh.faces[first]];
            const float* b = mesh.vertices[mesh.faces[first + 1]];
            const float* c = mesh.vertices[mesh.faces[first + 2]];
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            glNormal3f(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]);
            glVertex3fv(a);
            glVertex3fv(b);
            glVertex3fv(c);
        }
        first = i + 1;
    }
    glEnd();
}

void drawLineLoops(const Mesh& mesh) {
    int first = 0;
    for (int i = 0; i < mesh.faceListLength; ++i) {
        if (mesh.faces[i] >= 0) continue;
        glBegin(GL_LINE_LOOP);
        for (int k = first; k < i; ++k)
            glVertex3fv(mesh.vertices[mesh.faces[k]]);
        glEnd();
        first = i + 1;
    }
}

// Two round arrows, turning one way and the other, that take turns while the model is
// dragged.
wxCursor makeDragCursor(bool second) {
    wxImage image(16, 16);
    image.SetRGB(wxRect(0, 0, 16, 16), 0, 255, 0);
    image.SetMaskColour(0, 255, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int dx = x - 8, dy = y - 8;
            const int r2 = dx * dx + dy * dy;
            // The arc leaves a gap at the top on one side, where the head sits.
            const bool open = dy < 0 && (second ? dx > 1 : dx < -1);
            if (open) continue;
            if (r2 >= 20 && r2 <= 42)
                image.SetRGB(x, y, 255, 0, 0);
            else if (r2 >= 14 && r2 <= 50)
                image.SetRGB(x, y, 0, 0, 0);
        }
    const int headX = second ? 10 : 5;
    for (int i = 0; i < 4; ++i)
        for (int k = -i; k <= i; ++k)
            image.SetRGB(headX + k, 1 + i, 255, 0, 0);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 8);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 8);
    return wxCursor(image);
}

} // namespace

float advanceTumble(TumbleState& state) {
    state.angle += 0.1f;
    if (state.angle > 100.0f) state.angle = 0.0f;
    if (state.zoom < 1.5f) {
        state.zoom += 0.01f;
        return 1.0f / state.zoom;
    }
    return 0.666f;
}

TumbleState& CPadView::tumble() {
    static TumbleState shared;
    return shared;
}

CPadView::CPadView(wxWindow* parent, const wxRect& rect) : CGLView(parent, rect), timer_(this) {
    dragCursors_[0] = makeDragCursor(false);
    dragCursors_[1] = makeDragCursor(true);
    Bind(wxEVT_TIMER, &CPadView::onTimer, this);
    Bind(wxEVT_LEFT_DOWN, &CPadView::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CPadView::onLeftUp, this);
    Bind(wxEVT_MOTION, &CPadView::onMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPadView::onCaptureLost, this);
    Bind(wxEVT_SET_FOCUS, &CPadView::onSetFocus, this);
    // The timer runs from creation; frames wait for the context.
    timer_.Start(17);
    Show();
}

CPadView::~CPadView() {
    timer_.Stop();
    if (HasCapture()) ReleaseMouse();
    // Without a context the lists go with it; there is nothing to free.
    if (label_ && !(labelBuilt_ && makeCurrent())) label_->forgetLists();
    label_.reset();
}

bool CPadView::initGL() {
    if (!CGLView::initGL()) return false;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat position[4] = {1.0f, 0.0f, -1.0f, 1.0f};
    const GLfloat ambient[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    const GLfloat direction[3] = {-1.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
    return true;
}

void CPadView::selectButton(uint16_t bit, const std::string& text) {
    if (bit == 0) return;
    selected_ = bit;
    const bool current = hasContext() && makeCurrent();
    if (label_ && labelBuilt_ && !current) label_->forgetLists();
    label_.reset();
    const auto at = labelPosition(bit);
    label_ = std::make_unique<CGLLabel>(text, at[0], at[1], at[2], 1.0f, 1.0f, 1.0f, 1.0f);
    labelBuilt_ = false;
    if (current) {
        label_->buildFont();
        labelBuilt_ = true;
    }
}

void CPadView::drawScene() {
    if (drawingFrame || !makeCurrent()) return;
    drawingFrame = true;
    if (label_ && !labelBuilt_) {
        label_->buildFont();
        labelBuilt_ = true;
    }
    TumbleState& t = tumble();
    const float sphereScale = advanceTumble(t);
    const float a = t.angle;

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -10.0f);
    glRotatef(rotationX_, 1.0f, 0.0f, 0.0f);
    glRotatef(rotationY_, 0.0f, 1.0f, 0.0f);

    glPushMatrix();
    glRotatef(3.6f * a, 1.0f, 0.0f, 0.0f);
    glRotatef(3.6f * a, 0.0f, 0.0f, 1.0f);
    glScalef(0.3f, 0.3f, 0.3f);

    labelPixel_ = wxPoint(-1, -1);
    glDisable(GL_LIGHTING);
    if (label_) {
        label_->draw();
        GLdouble model[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble wx, wy, wz;
        if (gluProject(label_->position[0], label_->position[1], label_->position[2], model,
                       projection, viewport, &wx, &wy, &wz) == GL_TRUE)
            labelPixel_ = wxPoint(int(wx), viewport[3] - 1 - int(wy));
    }
    glEnable(GL_LIGHTING);

    setMaterial(0.3f, 0.3f, 0.3f, 0.4f);
    drawMesh(bodyLeft);
    drawMesh(bodyRight);
    drawMesh(bodyCentre);

    for (size_t i = 0; i < padButtons.size(); ++i) {
        purple_[i] = (selected_ & padButtons[i].bit) != 0;
        if (purple_[i])
            setMaterial(0.6f, 0.0f, 0.9f, 1.0f);
        else
            setMaterial(1.0f, 0.0f, 0.0f, 1.0f);
        drawMesh(buttonMeshes[i]);
    }

    glPopMatrix();
    glPopMatrix();
    glPushMatrix();
    glScalef(sphereScale, sphereScale, sphereScale);
    glRotatef(9.0f * a, 1.0f, 0.0f, 0.0f);
    glRotatef(9.0f * a, 0.0f, 1.0f, 0.0f);
    glRotatef(9.0f * a, 0.0f, 0.0f, 1.0f);
    setMaterial(0.0f, 0.0f, 0.7f, 1.0f);
    drawLineLoops(sphereMesh);
    glPopMatrix();

    glFinish();
    if (keepFrames_) {
        const int w = lastWidth(), h = lastHeight();
        if (w > 0 && h > 0) {
            std::vector<unsigned char> rgb(size_t(w) * h * 3);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            wxImage image(w, h);
            for (int y = 0; y < h; ++y)
                std::copy_n(&rgb[size_t(h - 1 - y) * w * 3], size_t(w) * 3,
                            image.GetData() + size_t(y) * w * 3);
            lastFrame_ = image;
        }
    }
    SwapBuffers();
    ++frames_;
    drawingFrame = false;
}

void CPadView::onTimer(wxTimerEvent&) {
    if (ensureInit()) drawScene();
}

void CPadView::onLeftDown(wxMouseEvent& event) {
    dragging_ = true;
    lastMouse_ = event.GetPosition();
    cursorTurn_ = 0;
    SetCursor(dragCursors_[0]);
    if (!HasCapture()) CaptureMouse();
}

void CPadView::onLeftUp(wxMouseEvent&) {
    if (!dragging_) return;
    dragging_ = false;
    SetCursor(wxNullCursor);
    if (HasCapture()) ReleaseMouse();
}

void CPadView::onMotion(wxMouseEvent& event) {
    if (!dragging_) return;
    const wxPoint at = event.GetPosition();
    // One degree per pixel: up and down turn about x, left and right about y.
    rotationX_ += float(at.y - lastMouse_.y);
    rotationY_ += float(at.x - lastMouse_.x);
    lastMouse_ = at;
    cursorTurn_ ^= 1;
    SetCursor(dragCursors_[cursorTurn_]);
}

void CPadView::onCaptureLost(wxMouseCaptureLostEvent&) {
    dragging_ = false;
    SetCursor(wxNullCursor);
}

void CPadView::onSetFocus(wxFocusEvent& event) {
    // The view never keeps the focus: it goes back to the window that had it.
    wxWeakRef<wxWindow> previous = event.GetWindow();
    if (previous && previous != this)
        CallAfter([previous] {
            if (previous) previous->SetFocus();
        });
}

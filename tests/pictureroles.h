#ifndef SKIRMORA_TESTS_PICTUREROLES_H
#define SKIRMORA_TESTS_PICTUREROLES_H

#include <string>
#include <vector>

#include "SDL.h"

#include "gamefixture.h"

using Bytes = std::vector<Uint8>;

// The six places a picture has in the game, each read the way the game reads it.
enum class Role { kTitle, kPause, kSprite };
struct PictureRole {
    Role role;
    const char* file;
};
const PictureRole kPictureRoles[] = {{Role::kTitle, "intro.bmp"},        {Role::kPause, "menu.bmp"},
                                     {Role::kSprite, "playerplane.bmp"}, {Role::kSprite, "enemyplane1.bmp"},
                                     {Role::kSprite, "bullets.bmp"},     {Role::kSprite, "explode_7.bmp"}};

// What sprite pictures are drawn over, so that their see-through pixels show it.
const SDL_Color kBackdrop = {0, 0, 80, 0};

// The game's pictures with one of them replaced, played in that picture's role.
class PictureRoleTest : public GameFixture {
protected:
    void Place(const PictureRole& role, const Bytes& bytes);

    // The top-left width x height pixels of what the role shows of its picture: the title
    // once its fade is over, the pause screen over play, a sprite's image over kBackdrop.
    // Empty, after a failure has been added, when the role does not take the picture.
    std::vector<SDL_Color> Shown(const PictureRole& role, int width, int height);

    // Checks that the role turns its picture down as the game does with an unusable one:
    // one line naming the file, the directory and a reason containing `reason`; then the
    // title and play end the run with status 1, and the pause keeps play's last frame.
    void ExpectRefused(const PictureRole& role, const std::string& reason);
};

#endif

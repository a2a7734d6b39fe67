// A save killed mid-write leaves its temporary file beside its target; the next start-up removes those, and only
// those, of the files the program writes, in the folders it writes them to.

#include "AppTestSupport.h"

TEST_F(AppTest, StartUpRemovesTheTemporaryFilesOfKilledSaves)
{
    for (const char* name : {".config.cfg.Q1w2E3", ".Actions.cfg.a1b2c3", "Data/.scores.dat.Zz9Zz9",
                             "Data/Saves/.save0.sav.AbC123", "Data/Saves/.save5.sav.000000",
                             // alike, but no temporary of a file this program writes where it writes it
                             "Data/.save0.sav.AbC123", "Data/Saves/.config.cfg.Q1w2E3", "Data/Saves/.notes.sav.AbC123",
                             ".config.cfg.Q1w2E", "config.cfg.Q1w2E3", "Data/Saves/.save0.sav.AbC123.bak"})
        m_folder->Write(name, "left behind");
    m_folder->Write("Data/Saves/save0.sav", "a save");

    EXPECT_EQ(Run(), 0);

    for (const char* gone : {".config.cfg.Q1w2E3", ".Actions.cfg.a1b2c3", "Data/.scores.dat.Zz9Zz9",
                             "Data/Saves/.save0.sav.AbC123", "Data/Saves/.save5.sav.000000"})
        EXPECT_FALSE(std::filesystem::exists(m_folder->Path() / gone)) << gone;
    for (const char* kept : {"Data/.save0.sav.AbC123", "Data/Saves/.config.cfg.Q1w2E3", "Data/Saves/.notes.sav.AbC123",
                             ".config.cfg.Q1w2E", "config.cfg.Q1w2E3", "Data/Saves/.save0.sav.AbC123.bak",
                             "Data/Saves/save0.sav"})
        EXPECT_TRUE(std::filesystem::exists(m_folder->Path() / kept)) << kept;
}

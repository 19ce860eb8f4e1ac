#include "platform/fw/cobject.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/fw/collections.h"

namespace {

class Animal : public CObject {
    DECLARE_DYNAMIC(Animal)
};

class Dog : public Animal {
    DECLARE_DYNCREATE(Dog)
public:
    int legs = 4;
};

class Plant : public CObject {
    DECLARE_DYNAMIC(Plant)
};

IMPLEMENT_DYNAMIC(Animal, CObject)
IMPLEMENT_DYNCREATE(Dog, Animal)
IMPLEMENT_DYNAMIC(Plant, CObject)

}  // namespace

TEST(CObjectTest, RuntimeClassInformation) {
    Dog dog;
    const CRuntimeClass* cls = dog.GetRuntimeClass();
    EXPECT_STREQ(cls->m_lpszClassName, "Dog");
    EXPECT_EQ(cls->m_nObjectSize, static_cast<int>(sizeof(Dog)));
    EXPECT_EQ(cls->m_pBaseClass, RUNTIME_CLASS(Animal));
    EXPECT_EQ(RUNTIME_CLASS(Animal)->m_pBaseClass, RUNTIME_CLASS(CObject));

    EXPECT_TRUE(dog.IsKindOf(RUNTIME_CLASS(Dog)));
    EXPECT_TRUE(dog.IsKindOf(RUNTIME_CLASS(Animal)));
    EXPECT_TRUE(dog.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(dog.IsKindOf(RUNTIME_CLASS(Plant)));
    Plant plant;
    EXPECT_FALSE(plant.IsKindOf(RUNTIME_CLASS(Animal)));
    EXPECT_STREQ(plant.GetRuntimeClass()->m_lpszClassName, "Plant");
    EXPECT_FALSE(dog.IsKindOf(nullptr));
    const CObject& asObject = dog;
    EXPECT_EQ(asObject.GetRuntimeClass(), RUNTIME_CLASS(Dog));
    EXPECT_FALSE(dog.IsSerializable());
}

TEST(CObjectTest, DynamicCreationAndLookupByName) {
    std::unique_ptr<CObject> made(RUNTIME_CLASS(Dog)->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(Dog)));
    EXPECT_EQ(static_cast<Dog*>(made.get())->legs, 4);
    EXPECT_EQ(RUNTIME_CLASS(Animal)->CreateObject(), nullptr);  // no dynamic creation

    EXPECT_EQ(CRuntimeClass::FromName("Dog"), RUNTIME_CLASS(Dog));
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
    EXPECT_EQ(CRuntimeClass::FromName("CStringArray"), RUNTIME_CLASS(CStringArray));
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
}
